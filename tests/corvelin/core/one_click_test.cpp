// The one-click decisions the window's dialogs and the console share.
#include <gtest/gtest.h>

#include "corvelin/core/one_click.h"
#include "corvelin/core/repair_texts.h"
#include "print_core/util/text.h"

namespace {

namespace pc = print_core;
using corvelin::FixStart;
using print_core::contains;

// Each row gets the same key, title and empty detail, so only the states, their number and their
// order can sway a result built from it.
std::vector<pc::CheckResult> states(const std::vector<pc::CheckState>& list) {
    std::vector<pc::CheckResult> checks;
    for (pc::CheckState s : list) checks.push_back({"k", "t", s, ""});
    return checks;
}

TEST(OneClick, StartsFromWhatTheCheckFound) {
    // With no plan, rows of only ok and skip start as all_normal, while one warn or fail makes it
    // cannot_fix. A non-empty plan outranks the rows: the last case has a single ok row, yet
    // set_default in its plan still leads to confirm.
    const struct {
        const char* what;
        std::vector<pc::CheckResult> checks;
        std::vector<pc::RepairId> plan;
        FixStart start;
    } cases[] = {
        {"all ok", states({pc::CheckState::ok, pc::CheckState::ok}), {}, FixStart::all_normal},
        {"skipped rows are nothing wrong", states({pc::CheckState::ok, pc::CheckState::skip}), {}, FixStart::all_normal},
        {"a warning nobody repairs", states({pc::CheckState::ok, pc::CheckState::warn}), {}, FixStart::cannot_fix},
        {"a failure nobody repairs", states({pc::CheckState::fail, pc::CheckState::skip}), {}, FixStart::cannot_fix},
        {"a plan is always confirmed", states({pc::CheckState::ok, pc::CheckState::fail}), {pc::RepairId::clear_queue}, FixStart::confirm},
        {"a plan with nothing failing", states({pc::CheckState::ok}), {pc::RepairId::set_default}, FixStart::confirm},
    };
    for (const auto& c : cases)
        EXPECT_EQ(corvelin::fix_start(c.checks, pc::find_repairs(c.plan)), c.start) << c.what;

    // The verdict "v" must not show up here: for all_normal the log is the bare constant.
    EXPECT_EQ(corvelin::fix_start_log(FixStart::all_normal, "v"), corvelin::ALL_NORMAL_LOG);
    // A verdict can span lines but its log entry may not, so the line feed between the two
    // sentences is expected back as one space.
    EXPECT_EQ(corvelin::fix_start_log(FixStart::cannot_fix, "卡紙了。\n請打開前蓋。"),
              std::string(corvelin::CANT_FIX_LOG) + "卡紙了。 請打開前蓋。");
    // A verdict the log told already is not repeated.
    EXPECT_EQ(corvelin::fix_start_log(FixStart::cannot_fix, "卡紙了。", true), corvelin::CANT_FIX_TOLD_LOG);
}

TEST(OneClick, AfterTheRunSaysFixedOrNotAndWhy) {
    // A skipped row does not spoil the result: ok plus skip with nothing planned counts as fixed,
    // and the verdict follows the fixed text.
    EXPECT_EQ(corvelin::after_fix_log(states({pc::CheckState::ok, pc::CheckState::skip}), {}, "好了。"), std::string(corvelin::FIXED_LOG) + "好了。");
    EXPECT_EQ(corvelin::after_fix_log(states({pc::CheckState::ok, pc::CheckState::fail}), {}, "還卡著。"),
              std::string(corvelin::NOT_FIXED_LOG) + "還卡著。");
    // Fixed means fixed: a repair still planned is not, and a warning left is never green.
    struct Result {
        // This member shares its name with the helper above but hides it only inside the struct,
        // so states(r.states) in the loop still calls the helper.
        std::vector<pc::CheckState> states;
        std::vector<pc::RepairId> plan;
        std::string log;
        pc::LogTag tag;
    };
    // The second and third rows have the same states, ok and warn, and differ only in the plan:
    // clear_queue turns FIXED_WARN_LOG into NOT_FIXED_LOG. Both carry the warn tag, so the tag
    // alone cannot tell these two ends apart; the text has to.
    const Result table[] = {
        {{pc::CheckState::ok}, {}, corvelin::FIXED_LOG, pc::LogTag::ok},
        {{pc::CheckState::ok, pc::CheckState::warn}, {}, corvelin::FIXED_WARN_LOG, pc::LogTag::warn},
        {{pc::CheckState::ok, pc::CheckState::warn}, {pc::RepairId::clear_queue}, corvelin::NOT_FIXED_LOG, pc::LogTag::warn},
        {{pc::CheckState::fail}, {}, corvelin::NOT_FIXED_LOG, pc::LogTag::warn},
    };
    // Text and tag come from separate functions, so both are given the same rows and plan to show
    // that they agree.
    for (const Result& r : table) {
        const pc::RepairSteps plan = pc::find_repairs(r.plan);
        EXPECT_EQ(corvelin::after_fix_log(states(r.states), plan, "v"), r.log + "v");
        EXPECT_EQ(corvelin::after_fix_tag(states(r.states), plan), r.tag);
    }
    // A step planned again after it ran did not take: the advice names it instead of
    // sending the user round the same button.
    auto advice = [](const std::vector<pc::RepairId>& plan, const std::vector<pc::RepairId>& ran) {
        return corvelin::not_fixed_advice(pc::find_repairs(plan), pc::find_repairs(ran));
    };
    // Resume is planned but clear is what ran, so no step was tried in vain and the general advice
    // stands. The next line gets the same advice from an empty plan.
    EXPECT_EQ(advice({pc::RepairId::resume_printer}, {pc::RepairId::clear_queue}), corvelin::NOT_FIXED_ADVICE);
    EXPECT_EQ(advice({}, {pc::RepairId::clear_queue}), corvelin::NOT_FIXED_ADVICE);
    // Only resume_printer is in both lists, so only it may be named. clear_queue is planned too
    // but has not run yet, and calling it tried would be untrue.
    const std::string again = advice({pc::RepairId::clear_queue, pc::RepairId::resume_printer}, {pc::RepairId::resume_printer});
    EXPECT_TRUE(contains(again, "剛才已經試過「恢復列印」，Windows 沒有照做")) << again;
    EXPECT_FALSE(contains(again, "清除卡住")) << again;
}

}  // namespace
