#include "clock.h"

#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

namespace print_core {

namespace {

std::mutex _mutex;
std::function<void(double)> _sleep;
std::function<Clock::time_point()> _now;

}  // namespace

void sleep_for_seconds(double seconds) {
    std::function<void(double)> fake;
    {
        std::lock_guard lock(_mutex);
        fake = _sleep;
    }
    if (fake) return fake(seconds);
    if (seconds <= 0) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

Clock::time_point now() {
    std::function<Clock::time_point()> fake;
    {
        std::lock_guard lock(_mutex);
        fake = _now;
    }
    return fake ? fake() : Clock::now();
}

// An empty function leaves that operation real.
ScopedClock::ScopedClock(std::function<void(double)> sleep, std::function<Clock::time_point()> now) {
    std::lock_guard lock(_mutex);
    saved_sleep_ = std::exchange(_sleep, std::move(sleep));
    saved_now_ = std::exchange(_now, std::move(now));
}

ScopedClock::~ScopedClock() {
    std::lock_guard lock(_mutex);
    _sleep = std::move(saved_sleep_);
    _now = std::move(saved_now_);
}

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
