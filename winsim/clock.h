// Wall-clock times as winsim keeps them: local time written "yyyy-MM-dd HH:mm:ss", the way
// a person reads and edits them in machine.json and the job headers.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace winsim {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint now();

// Local time as "yyyy-MM-dd HH:mm:ss", or with `minutes_only` as "yyyy-MM-dd HH:mm".
std::string local_text(TimePoint t, bool minutes_only = false);

// Reads "yyyy-MM-dd HH:mm[:ss]" (a 'T' instead of the blank is accepted) as local time.
std::optional<TimePoint> parse_local(const std::string& text);

// Whole seconds from `from` to `to`, rounded to the nearest second.
long long seconds_between(TimePoint from, TimePoint to);

// "3 min ago", "2 h ago", "4 days ago": for people.
std::string ago_text(long long seconds);

}  // namespace winsim
