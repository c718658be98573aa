// The spooler check: whether the print service may start, runs, and answers its calls in
// time, and what a snapshot that could not be read at all says of it.
#include "judge.h"

#include <algorithm>

#include "print_core/util/text.h"

namespace print_core::judging {

namespace {

bool _spooler_silent(const Facts& f) {
    const std::string id = ascii_lower(f.printer_err_id);
    return std::any_of(NO_ANSWER_CODES.begin(), NO_ANSWER_CODES.end(),
                       [&](const std::string& code) { return contains(id, code); });
}

// Only a script that ran out of time or ended without a word says the spooler hangs.
bool _hung_read(ReadFailure r) { return r == ReadFailure::timed_out || r == ReadFailure::no_answer; }

}  // namespace

void Judge::_spooler() {
    constexpr CheckId ID = CheckId::spooler;
    if (!f_.spooler) {
        const Value why = _t(first_chars(f_.read_err, ERR_CHARS));
        put(ID, CheckState::fail, Reason::spooler_unread, {why});
        if (!_hung_read(f_.read_fail)) {
            // Clearing the queue needs PowerShell too, and nothing says the spooler hangs.
            candidate(0,
                      f_.read_fail == ReadFailure::unparsable ? Reason::cause_unread_retry
                                                              : Reason::cause_unread_ask_it,
                      {why});
            return;
        }
        candidate(0, Reason::cause_spooler_hung_unread);
        add(RepairId::clear_queue);
        return;
    }
    const std::string& s = f_.spooler->status;
    const std::string& t = f_.spooler->start;
    if (t == "Disabled") {
        put(ID, CheckState::fail, Reason::spooler_disabled, {_t(s)});
        candidate(0, Reason::cause_spooler_disabled);
        add(RepairId::spooler_auto);
        return;
    }
    if (s == "StartPending" || s == "StopPending") {
        put(ID, CheckState::fail, Reason::spooler_pending, {_t(s)});
        candidate(0, Reason::cause_spooler_pending, {_t(s)});
        add(RepairId::clear_queue);
        return;
    }
    if (s != "Running") {
        put(ID, CheckState::fail, Reason::spooler_stopped, {_t(s)});
        candidate(0, Reason::cause_spooler_stopped);
        add(RepairId::restart_spooler);
        return;
    }
    // The quick probe got no answer: the spooler itself hangs, whatever else was slow.
    if (f_.spooler_probe == SpoolerProbe::no_answer) {
        put(ID, CheckState::fail, Reason::spooler_no_probe_answer, {_n(PROBE_WAIT_SECS)});
        candidate(0, Reason::cause_spooler_no_probe_answer);
        add(RepairId::clear_queue);
        return;
    }
    if (f_.read_err.empty() && !f_.printer_err.empty() && !_spooler_silent(f_)) {
        const Value why = _t(first_chars(f_.printer_err, ERR_CHARS));
        put(ID, CheckState::fail, Reason::spooler_list_refused, {why});
        candidate(0, Reason::cause_list_refused, {why});
        return;
    }
    if (!f_.read_err.empty() || !f_.printer_err.empty()) {
        const std::string& err = f_.read_err.empty() ? f_.printer_err : f_.read_err;
        put(ID, CheckState::fail, Reason::spooler_silent, {_t(first_chars(err, ERR_CHARS))});
        candidate(0, Reason::cause_spooler_silent);
        add(RepairId::clear_queue);
        return;
    }
    if (const SlowRead* slow = _slow_local()) {
        // It answered the probe: slow, not hung, and nothing is forced to end for it.
        const Value what = _p(slow->read == SlowRead::Kind::jobs ? Reason::read_jobs : Reason::read_printer_list);
        put(ID, CheckState::warn, Reason::spooler_slow, {what, _n(slow->secs)});
        candidate(5, Reason::cause_spooler_slow, {what, _n(slow->secs)});
        return;
    }
    put(ID, CheckState::ok, Reason::spooler_running, {_t(t)});
}

// A read of this PC's own printers or queues that ran out of its bound.
const SlowRead* Judge::_slow_local() const {
    if (const SlowRead* s = slow_read(f_, SlowRead::Kind::printers)) return s;
    return slow_read(f_, SlowRead::Kind::jobs);
}

}  // namespace print_core::judging
