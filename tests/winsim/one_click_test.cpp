// The one-click repair on the simulated PC: check, run the plan, check again. Shows that the
// scenarios, the machine's answers and the repairs fit together as they would on Windows.
#include <gtest/gtest.h>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/util/clock.h"
#include "sim_fixture.h"

namespace {

using winsim_test::SimRootTest;

struct OneClick {
    const char* scenario;
    std::vector<print_core::RepairId> plan;
    std::vector<std::string> still_failing;  // what only a person at the printer can fix
};

class OneClickRepair : public SimRootTest, public ::testing::WithParamInterface<OneClick> {};

std::vector<std::string> failing(const print_core::Evaluation& e) {
    std::vector<std::string> keys;
    for (const auto& c : e.checks)
        if (c.state == print_core::CheckState::fail) keys.push_back(c.key);
    return keys;
}

TEST_P(OneClickRepair, PlanRunsAndTheCheckAfterwardsPasses) {
    const auto& c = GetParam();
    const auto& r = init(c.scenario);
    winsim::transact(r, [](winsim::Machine& m) {
        m.faults.stop_wait_secs = 0;
        m.faults.time_scale = 0.05;  // the snapshot's bounded waits, shortened
        return true;
    });
    sys.sleep = [](double) {};

    auto before = print_core::evaluate(print_core::gather(sys));
    EXPECT_EQ(before.plan, c.plan) << before.verdict;
    print_core::run_repairs(sys, print_core::find_repairs(before.plan), print_core::gather(sys),
                            print_core::discard_log);
    auto after = print_core::evaluate(print_core::gather(sys));
    EXPECT_EQ(failing(after), c.still_failing) << after.verdict;
    EXPECT_TRUE(after.plan.empty()) << after.verdict;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, OneClickRepair,
                         ::testing::Values(OneClick{"stuck_queue", {print_core::RepairId::clear_queue}, {}},
                                           OneClick{"spooler_stopped", {print_core::RepairId::restart_spooler}, {}},
                                           OneClick{"spooler_disabled", {print_core::RepairId::spooler_auto}, {}},
                                           OneClick{"hung_spooler", {print_core::RepairId::clear_queue}, {}},
                                           OneClick{"spooler_auto_restart", {print_core::RepairId::clear_queue}, {}},
                                           OneClick{"paused_offline", {print_core::RepairId::resume_printer}, {}},
                                           OneClick{"pdf_default", {print_core::RepairId::set_default}, {}},
                                           OneClick{"paper_jam", {}, {"status"}},
                                           OneClick{"usb_unplugged", {}, {"connection"}},
                                           // A spooler that answers nothing: named by the probe, ended by force.
                                           OneClick{"hung_spooler_timeout", {print_core::RepairId::clear_queue}, {}},
                                           // A dead print server is slow, not a hung spooler: only the pause is mended.
                                           OneClick{"dead_server_slow", {print_core::RepairId::resume_printer}, {"connection"}},
                                           OneClick{"server_offline_state", {}, {"status"}}),
                         [](const auto& info) { return std::string(info.param.scenario); });

}  // namespace
