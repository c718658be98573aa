// Sleeping and the wall clock, behind a seam so that polling and backup names can be
// tested without real time.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace print_core {

using Clock = std::chrono::system_clock;

void sleep_for_seconds(double seconds);
Clock::time_point now();

// Local time of `t` through strftime's `format`; "" when it cannot be shown.
std::string local_time_text(Clock::time_point t, const char* format);

// Test seam: replaces sleep and/or now for the lifetime of the object.
class ScopedClock {
public:
    ScopedClock(std::function<void(double)> sleep, std::function<Clock::time_point()> now);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::function<void(double)> saved_sleep_;
    std::function<Clock::time_point()> saved_now_;
};

}  // namespace print_core
