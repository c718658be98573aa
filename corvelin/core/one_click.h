// What the window and the console decide and say alike: the marks of the check rows, the
// verdict card's fixed texts, and what 一鍵修復 does before and after the user's yes.
// No GUI toolkit here: the console program is built from this without Qt.
#pragma once

#include <string>
#include <vector>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/repair/repairs.h"

namespace corvelin {

inline constexpr const char* VERDICT_WAITING = "正在檢查…";
inline constexpr const char* VERDICT_IDLE = "按「開始檢查」看看哪裡卡住了。";
inline constexpr const char* VERDICT_CHECKING = "正在檢查…（大約 3～15 秒）";
inline constexpr const char* VERDICT_FAILED = "檢查失敗，請看下面的訊息。";

// The symbol of a check state, as the rows show it ("✔", "⚠", "✘", "－"; "…" for a
// check still running).
const char* mark_symbol(print_core::CheckState state);

// The eight rows, skipped, and VERDICT_FAILED: a check whose gathering failed outright.
print_core::Evaluation failed_evaluation();

// Why a check runs, and so what its end leads to.
enum class CheckFor {
    report,      // the verdict is told in the log
    fix,         // 一鍵修復 starts from it: its plan is confirmed next
    fix_result,  // it closes 一鍵修復: the result is told
};

// What 一鍵修復 does with the plan of a check.
enum class FixStart {
    all_normal,  // nothing fails or warns: says so, runs nothing
    cannot_fix,  // something is wrong that no repair of ours reaches
    confirm,     // the plan is shown and the user is asked
};
FixStart fix_start(const std::vector<print_core::CheckResult>& checks, const print_core::RepairSteps& plan);

// The log line of a start that runs nothing (all_normal or cannot_fix). It names the
// verdict unless the log already told it (`verdict_told`).
std::string fix_start_log(FixStart start, const std::string& verdict, bool verdict_told = false);

// Fixed means fixed: no check fails and no repair is planned any more.
bool is_fixed(const std::vector<print_core::CheckResult>& checks, const print_core::RepairSteps& plan);

// The log line after the repair and its check: fixed, fixed with a warning left, or not
// yet; and its colour (a warning is never drawn as done).
std::string after_fix_log(const std::vector<print_core::CheckResult>& checks, const print_core::RepairSteps& plan,
                          const std::string& verdict);
print_core::LogTag after_fix_tag(const std::vector<print_core::CheckResult>& checks,
                                 const print_core::RepairSteps& plan);

// The advice that follows a verdict that is not fixed yet. Steps that just ran and are
// planned again did not take (most often for lack of rights): pressing the button again
// will not help, and the advice says so instead of the general one.
std::string not_fixed_advice(const print_core::RepairSteps& plan, const print_core::RepairSteps& ran);

}  // namespace corvelin
