// The spool check: files left in the spool folder that belong to no listed job.
#include "judge.h"

#include <algorithm>

#include "print_core/util/text.h"

namespace print_core::judging {

// Leftovers are spool files of no listed job, and can be told only when every queue was
// read: a file of a queue that did not answer belongs to a job nobody saw.
bool Judge::_every_queue_read() const {
    if (list_unread_ || !f_.job_err.empty() || person_spool_unknown(f_) || _slow_local()) return false;
    return std::none_of(f_.printers.begin(), f_.printers.end(), [](const Printer& p) { return p.unanswered; });
}

std::int64_t Judge::_leftovers() const {
    if (f_.spool_orphans >= 0) return f_.spool_orphans;
    return f_.jobs.empty() ? f_.spool_files : 0;  // an older snapshot that does not tell
}

Value Judge::_others_note() const {
    const auto& others = f_.spool_others;
    if (others.empty()) return {};
    std::vector<Value> shown;
    for (std::size_t i = 0; i < std::min(others.size(), LIST_NAMES); ++i) shown.push_back(_t(others[i]));
    return _p(Reason::spool_others_note, {_n(others.size()), _p(Reason::names_joined, std::move(shown)),
                                          others.size() > LIST_NAMES ? _p(Reason::more_left_out) : Value{}});
}

void Judge::_spool() {
    constexpr CheckId ID = CheckId::spool;
    if (!f_.spool_err.empty()) {
        put(ID, CheckState::skip, Reason::spool_unread, {_t(first_chars(f_.spool_err, ERR_CHARS))});
        return;
    }
    const Value m = _n(f_.spool_files);
    const Value others = _others_note();
    if (f_.spool_files == 0) {
        put(ID, CheckState::ok, Reason::spool_none, {others});
        return;
    }
    if (!running_) {
        put(ID, CheckState::ok, Reason::spool_spooler_stopped, {m, others});
        return;
    }
    if (person_spool_unknown(f_)) {
        put(ID, CheckState::skip, Reason::spool_person_unknown, {m, _person(), others});
        return;
    }
    if (!_every_queue_read()) {
        put(ID, CheckState::skip, Reason::spool_queues_unread, {m, others});
        return;
    }
    const std::int64_t left = _leftovers();
    if (left == 0) {
        put(ID, CheckState::ok, Reason::spool_of_jobs, {m, others});
        return;
    }
    put(ID, CheckState::warn, f_.jobs.empty() ? Reason::spool_leftovers_empty_queue : Reason::spool_leftovers,
        {_n(left), _n(f_.spool_bytes), others});
    candidate(5, Reason::cause_spool_leftovers, {_n(left)});
    add(RepairId::clear_queue);
}

}  // namespace print_core::judging
