// The session both fronts drive: what a check leaves behind and how 一鍵修復 ends.
#include <gtest/gtest.h>

#include "corvelin/core/repair_texts.h"
#include "corvelin/core/session.h"
#include "shared/sample_facts.h"

namespace {

namespace pc = print_core;
using corvelin::FixEnd;
using corvelin::Session;
using namespace std::chrono_literals;

// The tests hand every time to the session themselves, counted from this fixed point, so a minute
// passes without waiting.
const Session::Clock::time_point T0{};

// Only the first printer's status differs from the base facts, which leaves resume_printer as the
// one step planned.
pc::Facts paused() {
    return sample::base([](pc::Facts& f) { f.printers[0].status = "Paused"; });
}

TEST(Session, ACheckHoldsForAMinuteAndUntilSomethingRuns) {
    Session s;
    s.reset(false);
    EXPECT_FALSE(s.fresh_check_age(T0));  // nothing checked yet
    s.end_check(paused(), T0);
    EXPECT_EQ(s.fresh_check_age(T0 + 59s), 59);
    // The limit itself is already too old: 59 seconds still gives an age, exactly FRESH_CHECK
    // gives none.
    EXPECT_FALSE(s.fresh_check_age(T0 + corvelin::FRESH_CHECK));
    // The time asked about stays T0, so it is this call and not ageing that drops the check.
    s.changed();
    EXPECT_FALSE(s.fresh_check_age(T0));
    // A new check has to be in place first, or begin_check would have nothing left to drop.
    s.end_check(paused(), T0);
    s.begin_check();  // a new check under way: the old plan no longer holds
    EXPECT_FALSE(s.fresh_check_age(T0));
}

TEST(Session, AFailedCheckLeavesNoPlanAndSkippedRows) {
    Session s;
    s.reset(false);
    s.end_check(paused(), T0);
    // Without a plan to begin with, the empty one asserted below would prove nothing.
    ASSERT_FALSE(s.plan.empty());
    s.begin_check();
    // No facts means the check failed. The rows are still there, one for each title, but all of
    // them are skipped.
    s.end_check(std::nullopt, T0);
    EXPECT_TRUE(s.plan.empty());
    EXPECT_EQ(s.verdict, corvelin::VERDICT_FAILED);
    EXPECT_EQ(s.checks.size(), pc::CHECK_TITLES.size());
    for (const pc::CheckResult& c : s.checks) EXPECT_EQ(c.state, pc::CheckState::skip) << c.key;
    EXPECT_FALSE(s.fresh_check_age(T0));
}

TEST(Session, FixEndsByWhatTheCheckAfterItFound) {
    const struct {
        const char* what;
        pc::Facts after;
        FixEnd end;
    } cases[] = {
        {"fixed, a paper printer is the default", sample::base(), FixEnd::fixed_test_page},
        // With two paper printers only the person knows which is meant: nothing is planned.
        {"fixed, the default only makes files", sample::base([](pc::Facts& f) {
             f.printers[0].default_ = false;
             f.printers[1].default_ = true;
             f.printers.push_back(sample::usb("HP"));
         }),
         FixEnd::fixed},
        {"fixed, no default at all", sample::base([](pc::Facts& f) {
             // The not_fixed case below also takes the default away. The added HP is the only
             // difference, and it is what keeps the plan empty here.
             f.printers[0].default_ = false;
             f.printers.push_back(sample::usb("HP"));
         }),
         FixEnd::fixed},
        // Fixed means fixed: a repair still planned is not.
        {"a repair is still planned", sample::base([](pc::Facts& f) { f.printers[0].default_ = false; }),
         FixEnd::not_fixed},
        {"still paused", paused(), FixEnd::not_fixed},
    };
    // Each case gets its own session, so no plan or steps carry over. The order matters: the first
    // check makes the plan, begin_fix takes its steps, and fix_end judges the second check.
    for (const auto& c : cases) {
        Session s;
        s.reset(false);
        s.end_check(paused(), T0);
        s.begin_fix();
        s.end_check(c.after, T0);
        EXPECT_EQ(s.fix_end(), c.end) << c.what;
    }
}

TEST(Session, AdviceSaysWhenTheStepsThatRanArePlannedAgain) {
    Session s;
    s.reset(false);
    s.end_check(paused(), T0);
    const pc::Repair& resume = pc::find_repair(pc::RepairId::resume_printer);
    const pc::RepairSteps steps = s.begin_fix();
    ASSERT_EQ(steps.size(), 1u);
    // Comparing addresses shows that the steps refer to the same Repair object find_repair
    // returns, not to a copy.
    EXPECT_EQ(&steps[0].get(), &resume);
    // The same facts plan resume_printer again after it ran, so the advice must name that step.
    s.end_check(paused(), T0);  // Windows did not do it
    EXPECT_EQ(s.not_fixed_advice(), corvelin::tried_again_text({resume}));

    Session other;
    other.reset(false);
    other.end_check(paused(), T0);
    other.begin_fix();
    // The pause is gone and the trouble is now a disabled spooler, so the step that ran is not
    // planned again and the general advice applies.
    other.end_check(sample::base([](pc::Facts& f) { f.spooler->start = "Disabled"; }), T0);
    EXPECT_EQ(other.not_fixed_advice(), corvelin::NOT_FIXED_ADVICE);
}

TEST(Session, ASingleRepairIsGivenTheSelectionOnlyWhenItActsOnAPrinter) {
    Session s;
    s.reset(false);
    s.end_check(sample::base(), T0);
    s.selected = "Microsoft Print to PDF";
    // The selection is set but is not passed on, because restarting the spooler concerns no single
    // printer.
    EXPECT_EQ(s.target_of(pc::find_repair(pc::RepairId::restart_spooler)), "");
    EXPECT_EQ(s.target_of(pc::find_repair(pc::RepairId::set_default)), "Microsoft Print to PDF");
    ASSERT_TRUE(s.selected_printer());
    EXPECT_EQ(s.selected_printer()->port, "PORTPROMPT:");
    // The selection is a name looked up among the checked printers, so one that is no longer there
    // yields no printer.
    s.selected = "gone";
    EXPECT_FALSE(s.selected_printer());
    // Resuming a printer calls for a new check afterwards; a test page calls for none.
    EXPECT_EQ(Session::after_single(pc::find_repair(pc::RepairId::resume_printer)), corvelin::CheckFor::report);
    EXPECT_EQ(Session::after_single(pc::find_repair(pc::RepairId::test_page)), std::nullopt);
}

}  // namespace
