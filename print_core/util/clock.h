// The wall clock's type and the showing of its times. Sleeping and reading the time for
// behaviour go through the System (print_core/system/system.h), so that tests need no real time.
#pragma once

#include <chrono>
#include <string>

namespace print_core {

using Clock = std::chrono::system_clock;

// Local time of `t` through strftime's `format`; "" when it cannot be shown.
std::string local_time_text(Clock::time_point t, const char* format);

}  // namespace print_core
