/*
 * Keeps the state of a check and of the repair that may follow it. begin_check marks the rows as
 * waiting; end_check stores the snapshot and derives findings, rows, verdict and plan from it.
 * begin_fix then remembers that plan, so that after the repair and a second check not_fixed_advice
 * can compare what ran with what is still planned. fresh_check_age tells whether the last check
 * may be reused, which begin_check and changed both revoke.
 */
#include "session.h"

#include <algorithm>

#include "print_core/diagnosis/report.h"
#include "print_core/diagnosis/texts.h"
#include "print_core/model/classify.h"

namespace corvelin {

namespace pc = print_core;

void Session::reset(bool waiting) {
    checks.clear();
    const pc::CheckState state = waiting ? pc::CheckState::wait : pc::CheckState::skip;
    for (const pc::CheckTitle& t : pc::CHECK_TITLES) checks.push_back({t.key, t.title, state, ""});
    verdict = waiting ? VERDICT_WAITING : VERDICT_IDLE;
}

void Session::begin_check() {
    checked_at_.reset();
    // Only existing rows are altered, so reset must have filled them before the first check.
    for (pc::CheckResult& c : checks) {
        c.state = pc::CheckState::wait;
        c.detail.clear();
    }
    verdict = VERDICT_CHECKING;
}

void Session::end_check(std::optional<pc::Facts> read, Clock::time_point now) {
    facts = std::move(read);
    findings = {};
    if (!facts) {
        // The rows keep their titles; nothing was judged.
        for (pc::CheckResult& c : checks) {
            c.state = pc::CheckState::skip;
            c.detail.clear();
        }
        verdict = VERDICT_FAILED;
        // Clearing the plan keeps a failed check from offering the steps of an earlier one.
        plan.clear();
        return;
    }
    findings = pc::judge(*facts);
    pc::Evaluation e = pc::word(*facts, findings);
    checks = std::move(e.checks);
    verdict = std::move(e.verdict);
    plan = pc::find_repairs(e.plan);
    checked_at_ = now;
}

std::optional<int> Session::fresh_check_age(Clock::time_point now) const {
    if (!checked_at_ || !facts) return std::nullopt;
    const auto age = now - *checked_at_;
    // An age equal to the limit is already stale; a younger one is cut to whole seconds, so 4.9 s
    // within the limit gives 4.
    if (age >= FRESH_CHECK) return std::nullopt;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(age).count());
}

FixStart Session::fix_start() const { return corvelin::fix_start(checks, plan); }

pc::RepairSteps Session::begin_fix() {
    changed();
    // Kept apart from plan, which the closing check overwrites; not_fixed_advice needs both.
    fix_steps_ = plan;
    return fix_steps_;
}

void Session::changed() { checked_at_.reset(); }

FixEnd Session::fix_end() const {
    if (!is_fixed(checks, plan)) return FixEnd::not_fixed;
    // A test page only proves something on a printer that prints on paper.
    const std::optional<pc::Printer> def = default_printer();
    return def && !pc::is_virtual(*def) ? FixEnd::fixed_test_page : FixEnd::fixed;
}

std::string Session::fix_end_log() const { return after_fix_log(checks, plan, verdict); }

pc::LogTag Session::fix_end_tag() const { return after_fix_tag(checks, plan); }

std::string Session::not_fixed_advice() const { return corvelin::not_fixed_advice(plan, fix_steps_); }

std::optional<pc::Printer> Session::default_printer() const {
    return facts ? pc::default_printer(*facts) : std::nullopt;
}

std::optional<pc::Printer> Session::selected_printer() const {
    if (!facts || selected.empty()) return std::nullopt;
    // Matched by name in the latest snapshot, so a printer that has gone since it was selected
    // gives nullopt.
    auto it = std::find_if(facts->printers.begin(), facts->printers.end(),
                           [&](const pc::Printer& p) { return p.name == selected; });
    if (it == facts->printers.end()) return std::nullopt;
    return *it;
}

std::string Session::target_of(const pc::Repair& r) const { return r.acts_on == pc::ActsOn::pc ? "" : selected; }

std::optional<CheckFor> Session::after_single(const pc::Repair& r) {
    if (r.then == pc::Then::check) return CheckFor::report;
    return std::nullopt;
}

}  // namespace corvelin
