// The eight checks, judged in row order. Each check records one finding; checks that find a
// cause add it with its priority and, when software can repair it, a plan key. The words
// are diagnosis_texts'.
#include "diagnosis.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "classify.h"
#include "diagnosis_texts.h"
#include "policy.h"
#include "rpc_codes.h"
#include "spooler_marks.h"
#include "text.h"

namespace print_core {

namespace {

constexpr std::size_t ERR_CHARS = 150;
constexpr std::size_t JOB_ERR_CHARS = 120;
constexpr std::size_t DOC_CHARS = 30;
constexpr std::size_t LIST_NAMES = 3;  // names shown in a detail before the rest is left out

// Win32 errors that mean the spooler did not answer its calls (rpc_codes.h).
const std::vector<std::string>& NO_ANSWER_CODES = RPC_NO_ANSWER_CODES;

bool _spooler_silent(const Facts& f) {
    const std::string id = ascii_lower(f.printer_err_id);
    return std::any_of(NO_ANSWER_CODES.begin(), NO_ANSWER_CODES.end(),
                       [&](const std::string& code) { return contains(id, code); });
}

// A queue read's error text that says the spooler did not answer (the codes above, or their
// messages), as opposed to a refusal such as access denied.
bool _no_answer_text(const std::string& text) {
    const std::string t = ascii_lower(text);
    for (const std::string& code : NO_ANSWER_CODES)
        if (contains(t, code)) return true;
    return contains(t, "remote procedure call") || contains(t, "rpc server is unavailable") ||
           contains(t, "遠端程序呼叫") || contains(t, "rpc 伺服器無法使用") || contains(t, "not reachable");
}

// Only a script that ran out of time or ended without a word says the spooler hangs.
bool _hung_read(ReadFailure r) { return r == ReadFailure::timed_out || r == ReadFailure::no_answer; }

// The values a finding names: a number, a text of the PC's own (an error, a state), a name
// (shown escaped by a terminal), or an optional phrase of its own.
template <typename Number>
Value _n(Number n) {
    return {std::to_string(n), false, {}};
}
Value _t(std::string text) { return {std::move(text), false, {}}; }
Value _name(std::string name) { return {std::move(name), true, {}}; }
Value _p(Reason reason, std::vector<Value> values = {}) { return {"", false, {Phrase{reason, std::move(values)}}}; }

std::vector<Value> _names(const std::vector<Printer>& printers, std::size_t limit = SIZE_MAX) {
    std::vector<Value> out;
    for (const Printer& p : printers) {
        if (out.size() == limit) break;
        out.push_back(_name(p.name));
    }
    return out;
}

Value _names_of(const std::vector<std::string>& names) {
    std::vector<Value> values;
    for (const std::string& n : names) values.push_back(_name(n));
    return _p(Reason::names_described, std::move(values));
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

// One judgement: the values worked out first, and the findings as they are recorded.
class Judge {
public:
    explicit Judge(const Facts& f)
        : f_(f),
          running_(f.spooler && f.spooler->status == "Running"),
          list_unread_(printer_list_unread(f)),
          ports_(port_map(f.ports)) {
        for (const Printer& p : f.printers) (is_virtual(p) ? virtual_ : physical_).push_back(p);
        for (CheckId id : ALL_CHECKS) result_.checks.push_back({id, CheckState::skip, {Reason::unjudged, {}}});
        _sort_jobs();
    }

    Findings run() {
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

private:
    void put(CheckId id, CheckState state, Reason reason, std::vector<Value> values = {}) {
        Finding& f = result_.checks.at(static_cast<std::size_t>(id));
        f.state = state;
        f.what = {reason, std::move(values)};
    }

    void add(const std::string& key) {
        auto& plan = result_.plan;
        if (std::find(plan.begin(), plan.end(), key) == plan.end()) plan.push_back(key);
    }

    void candidate(int priority, Reason reason, std::vector<Value> values = {}) {
        result_.causes.push_back({priority, {reason, std::move(values)}});
    }

    // Stuck jobs, and the jobs that wait for their printer, by the one rule of job_states.
    void _sort_jobs() {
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

    void _spooler() {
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
            add("clear_queue");
            return;
        }
        const std::string& s = f_.spooler->status;
        const std::string& t = f_.spooler->start;
        if (t == "Disabled") {
            put(ID, CheckState::fail, Reason::spooler_disabled, {_t(s)});
            candidate(0, Reason::cause_spooler_disabled);
            add("spooler_auto");
            return;
        }
        if (s == "StartPending" || s == "StopPending") {
            put(ID, CheckState::fail, Reason::spooler_pending, {_t(s)});
            candidate(0, Reason::cause_spooler_pending, {_t(s)});
            add("clear_queue");
            return;
        }
        if (s != "Running") {
            put(ID, CheckState::fail, Reason::spooler_stopped, {_t(s)});
            candidate(0, Reason::cause_spooler_stopped);
            add("restart_spooler");
            return;
        }
        // The quick probe got no answer: the spooler itself hangs, whatever else was slow.
        if (f_.spooler_probe == SpoolerProbe::no_answer) {
            put(ID, CheckState::fail, Reason::spooler_no_probe_answer, {_n(PROBE_WAIT_SECS)});
            candidate(0, Reason::cause_spooler_no_probe_answer);
            add("clear_queue");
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
            add("clear_queue");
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
    const SlowRead* _slow_local() const {
        if (const SlowRead* s = slow_read(f_, SlowRead::Kind::printers)) return s;
        return slow_read(f_, SlowRead::Kind::jobs);
    }

    void _stability() {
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

    void _printers() {
        constexpr CheckId ID = CheckId::printers;
        if (f_.printers.empty() && !running_) {
            put(ID, CheckState::skip, Reason::not_running);
            return;
        }
        if (list_unread_) {
            put(ID, CheckState::skip, Reason::no_list);
            return;
        }
        if (physical_.empty()) {
            const Value names =
                virtual_.empty() ? _p(Reason::no_printer) : _p(Reason::names_joined, _names(virtual_, LIST_NAMES));
            // Run as another account without the person's hive, their shared printers are
            // unknown: no advice to install drivers they may well have.
            if (f_.run_as.other() && f_.person_sid.empty()) {
                put(ID, CheckState::skip, Reason::printers_only_virtual_unknown_person, {names, _person()});
                return;
            }
            put(ID, CheckState::fail, Reason::printers_only_virtual, {names});
            candidate(1, Reason::cause_no_physical);
            return;
        }
        const Value more = virtual_.empty() ? Value{} : _p(Reason::printers_virtual_note, {_n(virtual_.size())});
        put(ID, CheckState::ok, Reason::printers_listed,
            {_n(physical_.size()), _p(Reason::names_joined, _names(physical_, LIST_NAMES)), more});
    }

    void _jobs() {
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
    void _stuck_jobs() {
        const Job& j = stuck_.front();
        const Value doc = _name(first_chars(j.doc.empty() ? "?" : j.doc, DOC_CHARS));
        const Value status = j.status.empty() ? _p(Reason::job_waiting) : _t(j.status);
        put(CheckId::jobs, CheckState::fail, Reason::jobs_stuck, {_n(stuck_.size()), doc, _t(j.submitted), status});
        const Value taken = stuck_.size() == 1 ? _documents(stuck_) : _p(Reason::these_documents, {_n(stuck_.size())});
        const std::size_t others = f_.jobs.size() - stuck_.size();
        const Value left = others == 0 ? Value{} : _p(Reason::stuck_others_note, {_n(others)});
        candidate(1, Reason::cause_stuck_jobs, {_n(stuck_.size()), taken, left});
        add("clear_queue");
    }

    // Only a queue read that got no answer says the queue hangs; a refusal (access denied)
    // says nothing about it, and clearing would not mend it.
    void _unread_jobs() {
        const Value why = _t(first_chars(f_.job_err, JOB_ERR_CHARS));
        if (!_no_answer_text(f_.job_err)) {
            put(CheckId::jobs, CheckState::skip, Reason::jobs_unread, {why});
            candidate(5, Reason::cause_jobs_unread, {why});
            return;
        }
        put(CheckId::jobs, CheckState::fail, Reason::jobs_no_answer, {why});
        candidate(1, Reason::cause_jobs_no_answer);
        add("clear_queue");
    }

    // Leftovers are spool files of no listed job, and can be told only when every queue was
    // read: a file of a queue that did not answer belongs to a job nobody saw.
    bool _every_queue_read() const {
        if (list_unread_ || !f_.job_err.empty() || person_spool_unknown(f_) || _slow_local()) return false;
        return std::none_of(f_.printers.begin(), f_.printers.end(), [](const Printer& p) { return p.unanswered; });
    }

    std::int64_t _leftovers() const {
        if (f_.spool_orphans >= 0) return f_.spool_orphans;
        return f_.jobs.empty() ? f_.spool_files : 0;  // an older snapshot that does not tell
    }

    Value _others_note() const {
        const auto& others = f_.spool_others;
        if (others.empty()) return {};
        std::vector<Value> shown;
        for (std::size_t i = 0; i < std::min(others.size(), LIST_NAMES); ++i) shown.push_back(_t(others[i]));
        return _p(Reason::spool_others_note, {_n(others.size()), _p(Reason::names_joined, std::move(shown)),
                                              others.size() > LIST_NAMES ? _p(Reason::more_left_out) : Value{}});
    }

    void _spool() {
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
        add("clear_queue");
    }

    // The printer checks say why they judge nothing: an unread list is no empty one.
    bool _skip_unread(CheckId id) {
        if (!list_unread_) return false;
        put(id, CheckState::skip, running_ ? Reason::no_list : Reason::not_running);
        return true;
    }

    void _status() {
        constexpr CheckId ID = CheckId::status;
        if (_skip_unread(ID)) return;
        if (physical_.empty()) {
            put(ID, CheckState::skip, Reason::no_physical);
            return;
        }
        std::vector<Printer> paused;
        struct Reported {
            const Printer* printer;
            std::string flag;
        };
        std::vector<Reported> reported;
        for (const Printer& p : physical_) {
            const auto flags = status_flags(p.status);
            if (std::find(flags.begin(), flags.end(), "Paused") != flags.end()) paused.push_back(p);
            for (const std::string& flag : flags)
                if (physical_tip(flag)) reported.push_back({&p, flag});
        }
        if (!paused.empty()) {
            const Value names = _p(Reason::names_joined, _names(paused));
            put(ID, CheckState::fail, Reason::status_paused, {names});
            candidate(2, Reason::cause_paused, {names});
            add("resume_printer");
            return;
        }
        if (reported.empty()) {
            put(ID, CheckState::ok, Reason::normal);
            return;
        }
        // A fault that stops printing is preferred to an earlier one that only warns.
        auto warns = [](const Reported& r) {
            return std::find(PHYSICAL_WARN.begin(), PHYSICAL_WARN.end(), r.flag) != PHYSICAL_WARN.end();
        };
        auto pick = std::find_if_not(reported.begin(), reported.end(), warns);
        const bool fails = pick != reported.end();
        const Reported& r = fails ? *pick : reported.front();
        std::vector<std::string> others;  // the other printers that report something
        for (const Reported& o : reported)
            if (o.printer != r.printer && std::find(others.begin(), others.end(), o.printer->name) == others.end())
                others.push_back(o.printer->name);
        const Value also = others.empty() ? Value{} : _p(Reason::status_also_note, {_n(others.size())});
        const Value name = _name(r.printer->name);
        put(ID, fails ? CheckState::fail : CheckState::warn, Reason::status_reported, {name, _t(r.flag), also});
        const Value also_line = others.empty() ? Value{} : _p(Reason::cause_also_reported, {_names_of(others)});
        if (!fails) {
            // A warning names itself and the person's next step, never "all normal".
            candidate(7, r.flag == "TonerLow" ? Reason::cause_toner_low : Reason::cause_printer_warns,
                      {name, _t(r.flag), also_line});
            return;
        }
        const bool server = std::find(SERVER_STATES.begin(), SERVER_STATES.end(), r.flag) != SERVER_STATES.end();
        candidate(2, server ? Reason::cause_server_state : Reason::cause_printer_fails, {name, _t(r.flag), also_line});
    }

    struct Problem {
        const Printer* printer;
        std::string kind;
        Value text;
        bool server_silent = false;  // shared, and the computer sharing it did not answer
    };

    void _connection() {
        constexpr CheckId ID = CheckId::connection;
        if (_skip_unread(ID)) return;
        if (physical_.empty()) {
            put(ID, CheckState::skip, Reason::no_physical);
            return;
        }
        std::vector<Printer> offline_set;
        std::vector<Problem> problems;
        std::vector<Value> warnings;  // reachable, yet nothing there takes print jobs
        std::vector<Value> notes;
        for (const Printer& p : physical_) {
            if (p.offline) offline_set.push_back(p);
            const std::string kind = port_kind(p, ports_);
            const bool offline_flag = has_flag(p, "Offline");
            if (kind == "shared" && p.unanswered) {
                const Value server = _name(share_server(p).empty() ? p.name : share_server(p));
                const SlowRead* slow = slow_read(f_, SlowRead::Kind::connection, p.name);
                problems.push_back({&p, kind,
                                    slow ? _p(Reason::connection_server_slow, {server, _n(slow->secs)})
                                         : _p(Reason::connection_server_silent, {server}),
                                    true});
            } else if (kind == "network") {
                auto it = f_.reach.find(p.name);
                if (it == f_.reach.end()) continue;  // not probed: no judgement
                if (!it->second.ok)
                    problems.push_back({&p, kind, _t(it->second.reason)});
                else if (it->second.ping_only)
                    // The address answers ping but opens no print port: typically the printer got
                    // a new address and another device now has the old one.
                    warnings.push_back(
                        _p(Reason::connection_ping_only, {_name(p.name), _name(ports_.at(p.port).host)}));
                else
                    notes.push_back(_p(Reason::connection_reached, {_name(p.name)}));
            } else if (kind == "usb" && offline_flag) {
                problems.push_back({&p, kind, _p(Reason::connection_usb_missing)});
            } else if (kind == "wsd" && offline_flag) {
                problems.push_back({&p, kind, _p(Reason::connection_wsd_offline)});
            } else if (offline_flag && !p.offline) {
                problems.push_back({&p, kind, _p(Reason::connection_offline)});
            } else {
                notes.push_back(_p(Reason::connection_kind, {_name(p.name), _t(kind)}));
            }
        }
        if (!offline_set.empty()) {
            const Value names = _p(Reason::names_joined, _names(offline_set));
            put(ID, CheckState::fail, Reason::connection_offline_mode, {names});
            candidate(2, Reason::cause_offline_mode, {names});
            add("resume_printer");
            return;
        }
        if (!problems.empty()) {
            _connection_problems(problems);
            return;
        }
        if (!warnings.empty()) {
            const Value also =
                warnings.size() == 1 ? Value{} : _p(Reason::connection_ping_only_also_note, {_n(warnings.size() - 1)});
            put(ID, CheckState::warn, Reason::connection_warns, {warnings.front(), also});
            candidate(7, Reason::cause_ping_only, {warnings.front()});
            return;
        }
        if (notes.size() > LIST_NAMES) notes.resize(LIST_NAMES);
        if (notes.empty())
            put(ID, CheckState::ok, Reason::normal);
        else
            put(ID, CheckState::ok, Reason::connection_notes, std::move(notes));
    }

    // The row counts the other printers out of reach (one line in the window); the cause names them.
    void _connection_problems(const std::vector<Problem>& problems) {
        const Problem& pr = problems.front();
        std::vector<std::string> more;
        for (std::size_t i = 1; i < problems.size(); ++i) more.push_back(problems[i].printer->name);
        const Value also = more.empty() ? Value{} : _p(Reason::connection_also_note, {_n(more.size())});
        const Value name = _name(pr.printer->name);
        put(CheckId::connection, CheckState::fail, Reason::connection_problem, {name, pr.text, also});
        const Value also_line = more.empty() ? Value{} : _p(Reason::cause_also_unreachable, {_names_of(more)});
        if (pr.server_silent) {
            const std::string server = share_server(*pr.printer);
            candidate(3, Reason::cause_server_silent, {name, server.empty() ? _t("?") : _name(server), also_line});
        } else if (pr.kind == "usb") {
            candidate(3, Reason::cause_usb_missing, {name, also_line});
        } else if (pr.kind == "network") {
            candidate(3, Reason::cause_network_unreachable, {name, pr.text, also_line});
        } else {
            candidate(3, Reason::cause_offline, {name, also_line});
        }
    }

    void _default() {
        constexpr CheckId ID = CheckId::default_printer;
        if (_skip_unread(ID)) return;
        // The default printer is a per-user setting: run as another account, the snapshot
        // holds that account's, and neither a warning nor a repair would reach the person.
        // When the person's own hive was read, their default is judged, never changed.
        const bool theirs = f_.run_as.other();
        if (theirs && f_.person_sid.empty()) {
            put(ID, CheckState::skip, Reason::default_run_as, _run_as());
            return;
        }
        if (physical_.empty()) {
            put(ID, CheckState::skip, Reason::no_physical);
            return;
        }
        // Which printer is the default comes from Win32_Printer: unread, it is unknown
        // (the person's comes from their hive instead).
        if (!f_.cim_err.empty() && !theirs) {
            put(ID, CheckState::skip, Reason::default_unread, {_t(first_chars(f_.cim_err, ERR_CHARS))});
            return;
        }
        if (const SlowRead* slow = slow_read(f_, SlowRead::Kind::cim)) {
            put(ID, CheckState::skip, Reason::default_slow, {_n(slow->secs)});
            return;
        }
        const std::optional<Printer> d = default_printer(f_);
        const bool managed = windows_manages_default(f_);
        const bool one = physical_.size() == 1;
        const Value whose = theirs ? _p(Reason::default_whose_note, {_person()}) : Value{};
        const Value first = _name(physical_.front().name);
        if (!d) {
            put(ID, CheckState::warn, Reason::default_none, {whose});
            // With several printers only the user knows which one is meant.
            if (!one) return;
            if (theirs) {
                candidate(4, Reason::cause_no_default_run_as, {first, _p(Reason::run_as_not_offered, _run_as())});
            } else {
                candidate(4, Reason::cause_no_default, {first});
                add("set_default");
            }
            return;
        }
        if (is_virtual(*d)) {
            const Value name = _name(d->name);
            put(ID, CheckState::warn, Reason::default_virtual,
                {name, managed ? _p(Reason::default_virtual_managed_note) : Value{}, whose});
            Value advice;
            if (theirs) {
                advice = _p(Reason::run_as_not_offered, _run_as());
            } else if (one) {
                advice = _p(Reason::cause_virtual_default_one, {first});
                add("set_default");
            } else {
                advice = _p(Reason::cause_virtual_default_choose);
            }
            candidate(4, Reason::cause_virtual_default,
                      {name, managed ? _p(Reason::cause_virtual_default_managed) : Value{}, advice});
            return;
        }
        put(ID, CheckState::ok, Reason::default_named,
            {_name(d->name), managed ? _p(Reason::default_managed_note) : Value{}, whose});
    }

    Value _person() const { return _name(shown_account(f_.run_as.invoker, f_.run_as.user)); }
    std::vector<Value> _run_as() const { return {_name(f_.run_as.user), _name(f_.run_as.invoker)}; }

    const Facts& f_;
    const bool running_;
    const bool list_unread_;
    const PortMap ports_;
    std::vector<Job> stuck_;
    std::size_t waiting_ = 0;           // jobs that wait for their printer (or their owner)
    std::vector<std::string> holding_;  // the printers they wait at
    std::size_t done_ = 0;              // printed and kept, complete or deleted

    std::vector<Printer> physical_;
    std::vector<Printer> virtual_;
    Findings result_;
};

}  // namespace

Findings judge(const Facts& f) { return Judge(f).run(); }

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
