/*
 * Turns check rows and a repair plan into the choices and wording around 一鍵修復. fix_start picks the
 * path beforehand, and fix_start_log words the two outcomes that run nothing. After the repair and
 * a new check, is_fixed decides what after_fix_log and after_fix_tag give, while not_fixed_advice
 * compares the new plan with the steps that ran. Nothing is stored, so callers must pass rows and
 * plan from the same check.
 */
#include "one_click.h"

#include <algorithm>

#include "corvelin/core/repair_texts.h"
#include "print_core/diagnosis/report.h"
#include "print_core/util/text.h"

namespace corvelin {

namespace pc = print_core;

const char* mark_symbol(pc::CheckState state) {
    switch (state) {
    case pc::CheckState::ok:
        return "✔";
    case pc::CheckState::warn:
        return "⚠";
    case pc::CheckState::fail:
        return "✘";
    case pc::CheckState::skip:
        return "－";
    case pc::CheckState::wait:
        break;
    }
    return "…";
}

pc::Evaluation failed_evaluation() {
    pc::Evaluation e;
    for (const pc::CheckTitle& t : pc::CHECK_TITLES) e.checks.push_back({t.key, t.title, pc::CheckState::skip, ""});
    e.verdict = VERDICT_FAILED;
    return e;
}

FixStart fix_start(const std::vector<pc::CheckResult>& checks, const pc::RepairSteps& plan) {
    // The plan is looked at first: a planned repair is offered even when no row fails or warns.
    if (!plan.empty()) return FixStart::confirm;
    // Skipped and waiting rows do not count as wrong, so the rows of failed_evaluation with an
    // empty plan give all_normal; callers must handle a failed check beforehand.
    const bool wrong = std::any_of(checks.begin(), checks.end(), [](const pc::CheckResult& c) {
        return c.state == pc::CheckState::fail || c.state == pc::CheckState::warn;
    });
    return wrong ? FixStart::cannot_fix : FixStart::all_normal;
}

std::string fix_start_log(FixStart start, const std::string& verdict, bool verdict_told) {
    if (start == FixStart::all_normal) return ALL_NORMAL_LOG;
    if (verdict_told) return CANT_FIX_TOLD_LOG;
    return CANT_FIX_LOG + pc::one_line(verdict);
}

bool is_fixed(const std::vector<pc::CheckResult>& checks, const pc::RepairSteps& plan) {
    return pc::all_ok(checks) && plan.empty();
}

namespace {

bool _warns(const std::vector<pc::CheckResult>& checks) {
    return std::any_of(checks.begin(), checks.end(), [](const pc::CheckResult& c) { return c.state == pc::CheckState::warn; });
}

}  // namespace

std::string after_fix_log(const std::vector<pc::CheckResult>& checks, const pc::RepairSteps& plan,
                          const std::string& verdict) {
    if (!is_fixed(checks, plan)) return NOT_FIXED_LOG + pc::one_line(verdict);
    return (_warns(checks) ? FIXED_WARN_LOG : FIXED_LOG) + pc::one_line(verdict);
}

pc::LogTag after_fix_tag(const std::vector<pc::CheckResult>& checks, const pc::RepairSteps& plan) {
    return is_fixed(checks, plan) && !_warns(checks) ? pc::LogTag::ok : pc::LogTag::warn;
}

std::string not_fixed_advice(const pc::RepairSteps& plan, const pc::RepairSteps& ran) {
    pc::RepairSteps again;
    for (const pc::Repair& step : plan)
        if (std::any_of(ran.begin(), ran.end(), [&](const pc::Repair& r) { return &r == &step; }))
            again.push_back(step);
    return again.empty() ? std::string(NOT_FIXED_ADVICE) : tried_again_text(again);
}

}  // namespace corvelin
