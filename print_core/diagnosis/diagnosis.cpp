// The eight checks, judged in row order. Each check records one finding; checks that find a
// cause add it with its priority and, when software can repair it, a plan key. The words
// are texts.cpp's. Each check's rule has its own file beside this one, <check>.cpp (the
// Judge of judge.h lists them).
#include "diagnosis.h"

#include <algorithm>

#include "judge.h"
#include "policy.h"
#include "texts.h"

namespace print_core {

namespace judging {

Judge::Judge(const Facts& f)
    : f_(f),
      running_(f.spooler && f.spooler->status == "Running"),
      list_unread_(printer_list_unread(f)),
      ports_(port_map(f.ports)) {
    for (const Printer& p : f.printers) (is_virtual(p) ? virtual_ : physical_).push_back(p);
    for (CheckId id : ALL_CHECKS) result_.checks.push_back({id, CheckState::skip, {Reason::unjudged, {}}});
    _sort_jobs();
}

Findings Judge::run() {
    _spooler();
    if (!f_.spooler) {
        // Nothing was read: the other checks have nothing to judge.
        for (CheckId id : ALL_CHECKS)
            if (id != CheckId::spooler) put(id, CheckState::skip, Reason::cannot_judge);
    } else {
        _stability();
        _printers();
        _jobs();
        _spool();
        _status();
        _connection();
        _default();
    }
    result_.waiting = stuck_.empty() ? waiting_ : 0;
    return std::move(result_);
}

// Stuck jobs, and the jobs that wait for their printer, by the one rule of job_states.
void Judge::_sort_jobs() {
    const std::vector<JobState> states = job_states(f_);
    for (std::size_t i = 0; i < f_.jobs.size(); ++i) {
        const Job& j = f_.jobs[i];
        switch (states[i]) {
        case JobState::stuck:
            stuck_.push_back(j);
            break;
        case JobState::waiting:
            if (std::find(holding_.begin(), holding_.end(), j.printer) == holding_.end())
                holding_.push_back(j.printer);
            ++waiting_;
            break;
        case JobState::done:
            ++done_;
            break;
        case JobState::queued:
            break;
        }
    }
}

// The printer checks say why they judge nothing: an unread list is no empty one.
bool Judge::_skip_unread(CheckId id) {
    if (!list_unread_) return false;
    put(id, CheckState::skip, running_ ? Reason::no_list : Reason::not_running);
    return true;
}

}  // namespace judging

Findings judge(const Facts& f) { return judging::Judge(f).run(); }

Evaluation evaluate(const Facts& f) { return apply_policy(f, word(judge(f))); }

const char* state_name(CheckState state) {
    switch (state) {
    case CheckState::ok:
        return "ok";
    case CheckState::warn:
        return "warn";
    case CheckState::fail:
        return "fail";
    case CheckState::skip:
        return "skip";
    case CheckState::wait:
        break;
    }
    return "wait";
}

}  // namespace print_core
