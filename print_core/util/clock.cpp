#include "clock.h"

#include <ctime>
#include <mutex>

namespace print_core {

// std::localtime shares one buffer, hence the lock.
std::string local_time_text(Clock::time_point t, const char* format) {
    static std::mutex lock;
    std::time_t secs = Clock::to_time_t(t);
    char buf[64] = {};
    std::lock_guard<std::mutex> hold(lock);
    const std::tm* tm = std::localtime(&secs);
    if (!tm || std::strftime(buf, sizeof buf, format, tm) == 0) return "";
    return buf;
}

}  // namespace print_core
