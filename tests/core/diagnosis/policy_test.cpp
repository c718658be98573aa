// What a PC's administrator forbids: which repairs the three policy values take away, and a
// judgement whose plan leaves them out while its rows and verdict still name the problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/diagnosis/policy.h"
#include "print_core/util/text.h"
#include "shared/sample_facts.h"

namespace {

using print_core::Facts;
using Keys = std::vector<std::string>;
using print_core::RepairId;

// Each row fills the three policy fields of a sample snapshot and compares the whole list, so a
// missing, extra, repeated or misplaced repair fails. Input order has no effect: remove_printer
// before clear_queue still comes back with clear_queue first.
TEST(Policy, ForbiddenRepairsFromTheThreeValues) {
    const struct {
        const char* what;
        // One entry may hold several keys, since entries are split at commas, semicolons and
        // blanks; empty pieces and unknown names drop out.
        Keys disabled;
        bool never_remove;
        bool never_default;
        std::vector<RepairId> forbidden;  // in the catalogue's order
    } cases[] = {
        {"nothing set", {}, false, false, {}},
        {"a list, one key a line", {"remove_printer", "clear_queue"}, false, false, {RepairId::clear_queue, RepairId::remove_printer}},
        {"one text with commas, semicolons and blanks", {"set_default, test_page;open_settings  resume_printer"},
         false, false, {RepairId::resume_printer, RepairId::set_default, RepairId::test_page, RepairId::open_settings}},
        {"letter case does not matter", {"Clear_Queue"}, false, false, {RepairId::clear_queue}},
        {"a name that is no repair is left out", {"format_disk", "", "clear_queue,,"}, false, false, {RepairId::clear_queue}},
        {"NeverRemovePrinters", {}, true, false, {RepairId::remove_printer}},
        {"NeverChangeDefaultPrinter", {}, false, true, {RepairId::set_default}},
        {"both ways at once, named once", {"set_default"}, true, true, {RepairId::set_default, RepairId::remove_printer}},
    };
    for (const auto& c : cases) {
        // The lambda's own f hides the outer one, which is still being initialised while the
        // lambda runs.
        const Facts f = sample::base([&](Facts& f) {
            f.policy_disabled = c.disabled;
            f.policy_never_remove = c.never_remove;
            f.policy_never_default = c.never_default;
        });
        EXPECT_EQ(print_core::forbidden_repairs(f), c.forbidden) << c.what;
        // The single-repair query has to agree with the list; the row with nothing forbidden runs
        // no iteration here.
        for (RepairId id : c.forbidden) EXPECT_TRUE(print_core::repair_forbidden(f, id)) << c.what;
    }
}

TEST(Policy, PlanLeavesForbiddenRepairsOutAndTheVerdictSaysWhy) {
    const struct {
        const char* what;
        // Applied to two snapshots, one without a policy and one with it, so both judgements see
        // the same trouble.
        std::function<void(Facts&)> problem;
        const char* key;
        const char* line;
    } cases[] = {
        {"a stuck queue", [](Facts& f) { f.jobs = {sample::stuck_job([](auto& j) { j.age = 1800; })}; },
         "clear_queue", "此電腦的管理者停用了「清除卡住的列印工作」"},
        {"a paused printer", [](Facts& f) { f.printers[0].status = "Paused"; }, "resume_printer",
         "此電腦的管理者停用了「恢復列印」"},
    };
    for (const auto& c : cases) {
        // Each key in the table must name a known repair, because the optional is dereferenced
        // directly.
        const RepairId id = *print_core::repair_id_from_string(c.key);
        const print_core::Evaluation allowed = print_core::evaluate(sample::base(c.problem));
        // Without a policy the repair must be planned; otherwise its absence further down would
        // prove nothing.
        ASSERT_NE(std::find(allowed.plan.begin(), allowed.plan.end(), id), allowed.plan.end()) << c.what;

        const print_core::Evaluation e = print_core::evaluate(sample::base([&](Facts& f) {
            c.problem(f);
            f.policy_disabled = {c.key};
        }));
        EXPECT_EQ(std::find(e.plan.begin(), e.plan.end(), id), e.plan.end()) << c.what;
        // The leading line break requires the policy notice to start a line of its own after other
        // text.
        EXPECT_TRUE(print_core::contains(e.verdict, std::string("\n") + c.line)) << c.what << "\n" << e.verdict;
        // The policy may only append to the verdict: the text given without it must remain as the
        // unchanged beginning.
        EXPECT_TRUE(e.verdict.starts_with(allowed.verdict)) << c.what;
        // Stops before the loop, which indexes both lists with one counter.
        ASSERT_EQ(e.checks.size(), allowed.checks.size());
        for (std::size_t i = 0; i < e.checks.size(); ++i) EXPECT_EQ(e.checks[i].state, allowed.checks[i].state) << c.what;
    }
}

}  // namespace
