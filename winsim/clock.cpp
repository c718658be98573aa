/*
 * Converts between system_clock times and local text through the C time functions; parse_local
 * reads back what local_text writes, and fractions of a second are lost on the way.
 */
#include "clock.h"

#include <cmath>
#include <ctime>
#include <iomanip>
#include <sstream>

namespace winsim {

TimePoint now() { return std::chrono::system_clock::now(); }

std::string local_text(TimePoint t, bool minutes_only) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm = *std::localtime(&tt);  // winsim is single-threaded
    std::ostringstream os;
    os << std::put_time(&tm, minutes_only ? "%Y-%m-%d %H:%M" : "%Y-%m-%d %H:%M:%S");
    return os.str();
}

std::optional<TimePoint> parse_local(const std::string& text) {
    std::string s = text;
    if (s.size() > 10 && s[10] == 'T') s[10] = ' ';
    std::tm tm{};
    std::istringstream is(s);
    is >> std::get_time(&tm, "%Y-%m-%d %H:%M");
    if (is.fail()) return std::nullopt;
    if (is.peek() == ':') {
        is.get();
        int sec = 0;
        if (!(is >> sec) || sec < 0 || sec > 60) return std::nullopt;
        tm.tm_sec = sec;
    }
    // Minus 1 lets mktime work out whether daylight saving applies on that date; the zero from
    // tm{} would state that it does not.
    tm.tm_isdst = -1;
    std::time_t tt = std::mktime(&tm);
    if (tt == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(tt);
}

long long seconds_between(TimePoint from, TimePoint to) {
    double s = std::chrono::duration<double>(to - from).count();
    return static_cast<long long>(std::llround(s));
}

std::string ago_text(long long seconds) {
    if (seconds < 0) return "in the future";
    if (seconds < 60) return std::to_string(seconds) + " s ago";
    if (seconds < 3600) return std::to_string(seconds / 60) + " min ago";
    // Hours run on up to two days: 172799 s gives "47 h ago", 172800 s gives "2 days ago".
    if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " h ago";
    return std::to_string(seconds / 86400) + " days ago";
}

}  // namespace winsim
