// The stability check: how often the spooler crashed in the last days, less the times the
// tool itself ended it.
#include "judge.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "print_core/spooler/marks.h"
#include "print_core/util/text.h"

namespace print_core::judging {

namespace {

// The crashes that count: those of the event log less the ones that were the tool's own
// forced ends of the spooler. A snapshot without event times counts them all.
struct Crashes {
    std::int64_t count = 0;
    std::int64_t left_out = 0;
    std::string last;  // local time of the newest counted one
};

bool _near_own_kill(const CrashEvent& e, const std::vector<Clock::time_point>& kills) {
    const std::optional<Clock::time_point> t = from_utc_text(e.utc);
    if (!t) return false;
    return std::any_of(kills.begin(), kills.end(), [&](Clock::time_point k) {
        return std::chrono::abs(*t - k) <= std::chrono::seconds(OWN_KILL_WINDOW_SECS);
    });
}

Crashes _counted_crashes(const Facts& f) {
    Crashes c{f.crashes, 0, f.crash_last};
    std::vector<Clock::time_point> kills;
    for (const std::string& k : f.own_kills)
        if (std::optional<Clock::time_point> t = from_utc_text(k)) kills.push_back(*t);
    if (kills.empty()) return c;
    const CrashEvent* newest = nullptr;
    for (const CrashEvent& e : f.crash_events) {
        if (_near_own_kill(e, kills))
            ++c.left_out;
        else if (!newest || e.utc > newest->utc)
            newest = &e;
    }
    if (c.left_out == 0) return c;
    c.count = std::max<std::int64_t>(0, f.crashes - c.left_out);
    if (newest) c.last = newest->local;
    return c;
}

}  // namespace

void Judge::_stability() {
    constexpr CheckId ID = CheckId::stability;
    if (!f_.crash_err.empty()) {
        put(ID, CheckState::skip, Reason::stability_unread, {_t(first_chars(f_.crash_err, ERR_CHARS))});
        return;
    }
    const Crashes c = _counted_crashes(f_);
    const std::int64_t n = c.count;
    if (n == 0) {
        const Value note = c.left_out == 0 ? Value{} : _p(Reason::stability_calm_own_note, {_n(c.left_out)});
        put(ID, CheckState::ok, Reason::stability_calm, {_n(CRASH_DAYS), note});
        return;
    }
    const Value last = c.last.empty() ? _t("?") : _t(c.last);
    const Value note = c.left_out == 0 ? Value{} : _p(Reason::stability_crashes_own_note, {_n(c.left_out)});
    put(ID, CheckState::warn, Reason::stability_crashes, {_n(CRASH_DAYS), _n(n), last, note});
    candidate(6, Reason::cause_crashes, {_n(CRASH_DAYS), _n(n)});
}

}  // namespace print_core::judging
