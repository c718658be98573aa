// The eight checks, the verdict and the repair plan, judged from one snapshot.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "print_core/model/facts.h"
#include "print_core/model/findings.h"

namespace print_core {

// The state as the JSON report writes it: "ok", "warn", "fail", "skip" ("wait" never
// leaves the window).
const char* state_name(CheckState state);

struct CheckTitle {
    std::string key;
    std::string title;
};
// The eight checks in row order (CheckId's order): spooler, stability, printers, jobs, spool,
// status, connection, default.
extern const std::vector<CheckTitle> CHECK_TITLES;

struct CheckResult {
    std::string key;
    std::string title;
    CheckState state = CheckState::wait;
    std::string detail;
};

struct PhysicalTip {
    std::string flag;
    std::string tip;
};
// Printer status flags that mean a problem at the printer itself, in table order.
extern const std::vector<PhysicalTip> PHYSICAL;
extern const std::vector<std::string> PHYSICAL_WARN;
extern const std::vector<std::string> SERVER_STATES;
extern const std::string PRINT_TIPS;

// The tip of a PHYSICAL flag (nullptr when the flag is not in the table) and its short
// text, the part before the first full-width colon.
const std::string* physical_tip(std::string_view flag);
std::string short_tip(const std::string& tip);

struct Evaluation {
    std::vector<CheckResult> checks;
    std::string verdict;
    std::vector<RepairId> plan;  // distinct, in order
};

// What the checks find in one snapshot (texts.h words it).
Findings judge(const Facts& f);

// The findings of the snapshot in words, the PC's policy applied.
Evaluation evaluate(const Facts& f);

}  // namespace print_core
