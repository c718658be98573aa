// The state a check and a repair work on, and the one-click flow decided once for both
// fronts: check -> plan -> confirm -> run -> check again -> result. The window draws it
// and asks its questions in dialogs; the console prints it and asks on standard input.
// No GUI toolkit here.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "corvelin/core/one_click.h"
#include "print_core/diagnosis/diagnosis.h"
#include "print_core/model/facts.h"
#include "print_core/repair/repairs.h"

namespace corvelin {

// A check this recent, with nothing run since, is what 一鍵修復 plans from.
inline constexpr std::chrono::seconds FRESH_CHECK{60};

// How 一鍵修復 ends, once the check after its run is in.
enum class FixEnd {
    fixed_test_page,  // all is well: a test page on the default printer is offered
    fixed,            // all is well, and the default printer only makes files (or is none)
    not_fixed,        // something still fails
};

class Session {
public:
    using Clock = std::chrono::steady_clock;

    // What the last check read (none before the first and after a failed one) and judged.
    std::optional<print_core::Facts> facts;
    print_core::Findings findings;  // what the check found, before its words
    std::vector<print_core::CheckResult> checks;
    std::string verdict;
    print_core::RepairSteps plan;
    // The printer selected in the window's list ("" for none).
    std::string selected;
    // A check, a repair or an undo is under way.
    bool busy = false;

    // The rows of a first check not run yet: waiting for one starting at once (`waiting`),
    // or skipped until the user starts one.
    void reset(bool waiting);

    // A check starts: its rows wait, and the plan of the last one no longer holds.
    void begin_check();
    // A check ends with what it read, or with none when reading failed.
    void end_check(std::optional<print_core::Facts> read, Clock::time_point now);
    // The age in whole seconds of a check that still holds (less than FRESH_CHECK old,
    // nothing run since), or none.
    std::optional<int> fresh_check_age(Clock::time_point now) const;

    // What 一鍵修復 does with the plan of the last check.
    FixStart fix_start() const;
    // The user said yes: the plan runs. Returns its steps.
    print_core::RepairSteps begin_fix();
    // Something is run that changes the PC: the next plan needs a fresh check.
    void changed();

    // After the check that closes 一鍵修復: how it ended, its log line, and for
    // not_fixed the advice that follows the verdict.
    FixEnd fix_end() const;
    std::string fix_end_log() const;
    print_core::LogTag fix_end_tag() const;
    std::string not_fixed_advice() const;
    // The default printer, for the test page and the texts that name it.
    std::optional<print_core::Printer> default_printer() const;

    // The selected printer as the last check read it, if it is in the list.
    std::optional<print_core::Printer> selected_printer() const;
    // The printer a single repair is given: "" when it acts on the whole PC.
    std::string target_of(const print_core::Repair& r) const;
    // What follows the run of a single repair.
    static std::optional<CheckFor> after_single(const print_core::Repair& r);

private:
    std::optional<Clock::time_point> checked_at_;
    print_core::RepairSteps fix_steps_;  // the steps of the last one-click repair
};

}  // namespace corvelin
