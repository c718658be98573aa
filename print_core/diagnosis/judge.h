// What the checks of <check>.cpp share: the Judge that records their findings,
// how much of a text a finding quotes, and the values a finding names. For the rules only;
// callers use diagnosis.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnosis.h"
#include "print_core/model/classify.h"
#include "print_core/model/rpc_codes.h"

namespace print_core::judging {

constexpr std::size_t ERR_CHARS = 150;
constexpr std::size_t JOB_ERR_CHARS = 120;
constexpr std::size_t DOC_CHARS = 30;
constexpr std::size_t LIST_NAMES = 3;  // names shown in a detail before the rest is left out

// Win32 errors that mean the spooler did not answer its calls (rpc_codes.h).
inline const std::vector<std::string>& NO_ANSWER_CODES = RPC_NO_ANSWER_CODES;

// The values a finding names: a number, a text of the PC's own (an error, a state), a name
// (shown escaped by a terminal), or an optional phrase of its own.
template <typename Number>
Value _n(Number n) {
    return {std::to_string(n), false, {}};
}
inline Value _t(std::string text) { return {std::move(text), false, {}}; }
inline Value _name(std::string name) { return {std::move(name), true, {}}; }
inline Value _p(Reason reason, std::vector<Value> values = {}) { return {"", false, {Phrase{reason, std::move(values)}}}; }

inline std::vector<Value> _names(const std::vector<Printer>& printers, std::size_t limit = SIZE_MAX) {
    std::vector<Value> out;
    for (const Printer& p : printers) {
        if (out.size() == limit) break;
        out.push_back(_name(p.name));
    }
    return out;
}

inline Value _names_of(const std::vector<std::string>& names) {
    std::vector<Value> values;
    for (const std::string& n : names) values.push_back(_name(n));
    return _p(Reason::names_described, std::move(values));
}

// One judgement: the values worked out first, and the findings as they are recorded.
class Judge {
public:
    explicit Judge(const Facts& f);

    Findings run();

private:
    void put(CheckId id, CheckState state, Reason reason, std::vector<Value> values = {}) {
        Finding& f = result_.checks.at(static_cast<std::size_t>(id));
        f.state = state;
        f.what = {reason, std::move(values)};
    }

    void add(RepairId id) {
        auto& plan = result_.plan;
        if (std::find(plan.begin(), plan.end(), id) == plan.end()) plan.push_back(id);
    }

    void candidate(int priority, Reason reason, std::vector<Value> values = {}) {
        result_.causes.push_back({priority, {reason, std::move(values)}});
    }

    // diagnosis.cpp
    void _sort_jobs();
    bool _skip_unread(CheckId id);

    // diagnosis_spooler.cpp
    void _spooler();
    const SlowRead* _slow_local() const;

    // diagnosis_stability.cpp
    void _stability();

    // diagnosis_printers.cpp
    void _printers();

    // diagnosis_jobs.cpp
    void _jobs();
    void _stuck_jobs();
    void _unread_jobs();

    // diagnosis_spool.cpp
    bool _every_queue_read() const;
    std::int64_t _leftovers() const;
    Value _others_note() const;
    void _spool();

    // diagnosis_status.cpp
    void _status();

    // diagnosis_connection.cpp
    struct Problem {
        const Printer* printer;
        std::string kind;
        Value text;
        bool server_silent = false;  // shared, and the computer sharing it did not answer
    };
    void _connection();
    void _connection_problems(const std::vector<Problem>& problems);

    // diagnosis_default.cpp
    void _default();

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

}  // namespace print_core::judging
