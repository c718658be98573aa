// What the self-check's parts share: the checker that collects their result lines, the
// sample printers they build, and the parts themselves. For self_check.cpp and its part
// files only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/model/facts.h"
#include "print_core/self_check/self_check.h"
#include "print_core/util/text.h"

namespace print_core::self_check_parts {

// One result line: two blanks, "✔" or "🚨", a blank, the message.
inline std::string _result_line(bool passed, const std::string& message) {
    return std::string("  ") + (passed ? "✔" : "🚨") + " " + message;
}

// A sample printer on USB, changed by `changes`.
inline Printer _p(const std::string& name, const std::function<void(Printer&)>& changes = {}) {
    Printer p;
    p.name = name;
    p.status = "Normal";
    p.port = "USB001";
    p.driver = name;
    p.type = "Local";
    p.default_ = false;
    p.offline = false;
    if (changes) changes(p);
    return p;
}

inline Port _sample_network_port() { return Port{"IP_192.168.1.50", "192.168.1.50", 9100, "RAW"}; }

using Keys = std::vector<std::string>;
using Plan = std::vector<RepairId>;

// A row by its check: a misspelt check does not compile, where a misspelt key found nothing.
inline std::optional<CheckState> st(const std::vector<CheckResult>& checks, CheckId id) {
    for (const CheckResult& c : checks)
        if (c.key == check_key(id)) return c.state;
    return std::nullopt;
}

inline std::string detail(const std::vector<CheckResult>& checks, CheckId id) {
    for (const CheckResult& c : checks)
        if (c.key == check_key(id)) return c.detail;
    return "";
}

inline bool holds(const Plan& plan, RepairId id) {
    return std::find(plan.begin(), plan.end(), id) != plan.end();
}

// Collects result lines; the overall flag falls at the first failed check and stays down.
class Checker {
public:
    void record(bool passed, const std::string& message) {
        if (!passed) ok = false;
        lines.push_back(_result_line(passed, message));
    }

    // A condition that raises counts as failed; the message then names the error so that
    // a crash in one rule does not hide the checks after it.
    void check(const std::function<bool()>& condition, const std::string& message) {
        try {
            record(condition(), message);
        } catch (...) {
            record(false, message + "（例外：" + error_repr() + "）");
        }
    }

    bool ok = true;
    std::vector<std::string> lines;
};

// Scenarios 1-21: the diagnosis on sample snapshots.
void _diagnosis_checks(Checker& c, const EvaluateFn& judge);

}  // namespace print_core::self_check_parts
