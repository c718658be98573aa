// The jobs check: stuck documents, documents that wait for their printer, and queues that
// could not be read.
#include "judge.h"

#include "print_core/util/text.h"

namespace print_core::judging {

namespace {

// A queue read's error text that says the spooler did not answer (NO_ANSWER_CODES, or their
// messages), as opposed to a refusal such as access denied.
bool _no_answer_text(const std::string& text) {
    const std::string t = ascii_lower(text);
    for (const std::string& code : NO_ANSWER_CODES)
        if (contains(t, code)) return true;
    return contains(t, "remote procedure call") || contains(t, "rpc server is unavailable") ||
           contains(t, "遠端程序呼叫") || contains(t, "rpc 伺服器無法使用") || contains(t, "not reachable");
}

// The documents a sentence names: each document with its printer.
Value _documents(const std::vector<Job>& jobs) {
    std::vector<Value> values;
    for (const Job& j : jobs) {
        values.push_back(_name(j.doc));
        values.push_back(_name(j.printer));
    }
    return _p(Reason::documents, std::move(values));
}

}  // namespace

void Judge::_jobs() {
    constexpr CheckId ID = CheckId::jobs;
    const auto& jobs = f_.jobs;
    if (!running_ && jobs.empty()) {
        put(ID, CheckState::skip, Reason::not_running);
        return;
    }
    if (list_unread_ && jobs.empty()) {
        put(ID, CheckState::skip, Reason::no_list);
        return;
    }
    if (!f_.job_err.empty() && jobs.empty()) {
        _unread_jobs();
        return;
    }
    if (const SlowRead* slow = slow_read(f_, SlowRead::Kind::jobs)) {
        put(ID, CheckState::skip, Reason::jobs_slow, {_n(slow->secs)});
        return;
    }
    if (!stuck_.empty()) {
        _stuck_jobs();
        return;
    }
    if (waiting_ > 0) {
        // The printer's own check names the cause and its cure.
        put(ID, CheckState::warn, Reason::jobs_waiting, {_n(waiting_), _names_of(holding_)});
        return;
    }
    const Value kept = done_ == 0 ? Value{} : _p(Reason::jobs_done_note, {_n(done_)});
    if (jobs.size() > done_) {
        put(ID, CheckState::ok, Reason::jobs_queued, {_n(jobs.size() - done_), kept});
        return;
    }
    if (done_ > 0) {
        put(ID, CheckState::ok, Reason::jobs_done, {_n(done_)});
        return;
    }
    put(ID, CheckState::ok, Reason::jobs_empty);
}

// The row names the first stuck document; the cause names what the clear takes (one
// document by name, more by count) and what it leaves.
void Judge::_stuck_jobs() {
    const Job& j = stuck_.front();
    const Value doc = _name(first_chars(j.doc.empty() ? "?" : j.doc, DOC_CHARS));
    const Value status = j.status.empty() ? _p(Reason::job_waiting) : _t(j.status);
    put(CheckId::jobs, CheckState::fail, Reason::jobs_stuck, {_n(stuck_.size()), doc, _t(j.submitted), status});
    const Value taken = stuck_.size() == 1 ? _documents(stuck_) : _p(Reason::these_documents, {_n(stuck_.size())});
    const std::size_t others = f_.jobs.size() - stuck_.size();
    const Value left = others == 0 ? Value{} : _p(Reason::stuck_others_note, {_n(others)});
    candidate(1, Reason::cause_stuck_jobs, {_n(stuck_.size()), taken, left});
    add(RepairId::clear_queue);
}

// Only a queue read that got no answer says the queue hangs; a refusal (access denied)
// says nothing about it, and clearing would not mend it.
void Judge::_unread_jobs() {
    const Value why = _t(first_chars(f_.job_err, JOB_ERR_CHARS));
    if (!_no_answer_text(f_.job_err)) {
        put(CheckId::jobs, CheckState::skip, Reason::jobs_unread, {why});
        candidate(5, Reason::cause_jobs_unread, {why});
        return;
    }
    put(CheckId::jobs, CheckState::fail, Reason::jobs_no_answer, {why});
    candidate(1, Reason::cause_jobs_no_answer);
    add(RepairId::clear_queue);
}

}  // namespace print_core::judging
