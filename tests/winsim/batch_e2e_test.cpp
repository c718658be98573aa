// Repairs and undos that change several things do it in one PowerShell run, and still say
// what became of each printer on its own line; one printer that fails stops no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "make_printer.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/undo/undo.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"
#include "sim_fixture.h"

namespace {

using print_core::contains;

// Runs repairs and undos against the simulated machine and checks them from three sides: how many
// PowerShell runs they took, which lines they logged and what state the machine ended in. A test
// calls init with a scenario first, may then add or change printers through winsim::transact,
// gathers facts, and hands them to run_repairs; restore_latest later undoes what that left in
// sys.backup_dir. Repairs and undos log into the same log_, so a test that counts only the undo's
// lines clears it in between.
class BatchE2E : public winsim_test::SimRootTest {
protected:
    BatchE2E() {
        // Waits that go through sys.sleep return at once, so they add no real time to the tests.
        sys.sleep = [](double) {};
    }
    std::vector<std::string> log_;
    // Each entry is the tag's name, a bar and the message, as in "err|...", so one string
    // comparison checks both severity and wording.
    print_core::LogFn log = [this](const std::string& m, print_core::LogTag t) {
        log_.push_back(std::string(print_core::tag_name(t)) + "|" + m);
    };

    std::string log_text() const { return print_core::join(log_, "\n"); }
    // Returns copies in log order, so a result stays valid after log_ is cleared. The match is on
    // any substring: "P1" would also find "P10", which is why callers add the space before and the
    // colon after a name.
    std::vector<std::string> lines_with(const std::string& part) const {
        std::vector<std::string> out;
        for (const std::string& l : log_)
            if (contains(l, part)) out.push_back(l);
        return out;
    }

    // The result points into `m`, so read it within the same expression when `m` is a temporary. A
    // missing name fails the test but still yields a reference to the static blank printer, so the
    // remaining checks can run without a null dereference.
    const winsim::Printer& printer(const winsim::Machine& m, const std::string& name) {
        const winsim::Printer* p = winsim::find_printer(m, name);
        static winsim::Printer none;
        EXPECT_TRUE(p) << name;
        return p ? *p : none;
    }

    // The PowerShell runs `work` makes.
    int runs_of(const std::function<void()>& work) {
        // Only the difference counts, so runs made earlier in the test, by setup or an earlier
        // repair, do not matter.
        const int before = transcript_count();
        work();
        return transcript_count() - before;
    }

    // Paused printers added to a healthy PC: "P1".."Pn", each on a port of its own.
    void add_paused(int n, const std::function<void(winsim::Printer&)>& tweak = {}) {
        winsim::transact(root_, [&](winsim::Machine& m) {
            for (int i = 1; i <= n; ++i) {
                // The number is appended as it is, so the tenth printer gets "USB0010", still a
                // port no other has.
                winsim::Printer p = winsim_test::make_printer("P" + std::to_string(i), "USB00" + std::to_string(i));
                p.paused = true;
                // Called after `paused` is set and before the copy is stored, so a tweak can
                // override any field. The default empty function tests false and is skipped.
                if (tweak) tweak(p);
                m.printers.push_back(p);
            }
            return true;
        });
    }
};

TEST_F(BatchE2E, TenPausedPrintersResumeInOneRunAndTheirUndoIsOneRun) {
    init("healthy");
    add_paused(10);
    // Gathered outside runs_of, so that whatever the check itself runs is not counted as part of
    // the repair.
    const print_core::Facts facts = print_core::gather(sys);
    EXPECT_EQ(runs_of([&] {
                  print_core::run_repairs(
                      sys, print_core::find_repairs({print_core::RepairId::resume_printer}), facts, log);
              }),
              1)
        << log_text();
    EXPECT_EQ(lines_with("：恢復列印、取消離線使用").size(), 10u) << log_text();
    for (int i = 1; i <= 10; ++i) EXPECT_FALSE(printer(machine(), "P" + std::to_string(i)).paused);

    log_.clear();
    EXPECT_EQ(runs_of([&] { EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir)); }), 1)
        << log_text();
    EXPECT_EQ(lines_with("改回暫停").size(), 10u) << log_text();
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(printer(machine(), "P" + std::to_string(i)).paused);
}

// A printer that refuses, and one removed since the check, each get their own ✘ line; the
// printers after them in the same run are resumed all the same.
TEST_F(BatchE2E, APrinterThatFailsInTheRunStopsNoOther) {
    init("healthy");
    add_paused(4, [](winsim::Printer& p) {
        if (p.name == "P1") p.resume_rv = 5;  // access denied
    });
    const print_core::Facts facts = print_core::gather(sys);
    // P3 must go after the facts are gathered: the repair then still has it on its list and meets
    // its absence only while running.
    winsim::transact(root_, [&](winsim::Machine& m) {
        // erase needs a real element; add_paused(4) has made P3, so find_if cannot return end()
        // here.
        m.printers.erase(std::find_if(m.printers.begin(), m.printers.end(),
                                      [](const winsim::Printer& p) { return p.name == "P3"; }));
        return true;
    });
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::resume_printer}), facts,
                            log);

    const std::vector<std::string> p1 = lines_with(" P1：");
    // Stops the test here if the line is missing, because p1[0] below would read past an empty
    // vector.
    ASSERT_EQ(p1.size(), 1u) << log_text();
    EXPECT_TRUE(contains(p1[0], "err|\u3000✘ P1：恢復列印、取消離線使用（Windows 拒絕了")) << p1[0];
    const std::vector<std::string> p3 = lines_with(" P3：");
    ASSERT_EQ(p3.size(), 1u) << log_text();
    EXPECT_TRUE(contains(p3[0], "✘") && contains(p3[0], "找不到這台印表機")) << p3[0];
    for (const char* ok : {"P2", "P4"})
        EXPECT_EQ(lines_with(std::string(" ") + ok + "：").front(), std::string("ok|\u3000✔ ") + ok + "：恢復列印、取消離線使用");
    // P3 is not looked up, since printer() itself fails the test for a name the machine no longer
    // has.
    EXPECT_TRUE(printer(machine(), "P1").paused);
    EXPECT_FALSE(printer(machine(), "P2").paused);
    EXPECT_FALSE(printer(machine(), "P4").paused);
}

TEST_F(BatchE2E, ADisabledSpoolerIsSetToAutomaticAndStartedInOneRun) {
    init("spooler_disabled");
    const print_core::Facts facts = print_core::gather(sys);
    EXPECT_EQ(runs_of([&] {
                  print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::spooler_auto}),
                                          facts, log);
              }),
              1)
        << log_text();
    EXPECT_EQ(machine().spooler.start, "Automatic");
    EXPECT_EQ(machine().spooler.status, "Running");
    // The start type is said before the start, as when they were two runs.
    const auto type = std::find(log_.begin(), log_.end(), "ok|\u3000✔ 列印服務改成「自動」啟動（原本：停用）");
    const auto started = std::find(log_.begin(), log_.end(), "ok|\u3000✔ 列印服務已啟動");
    ASSERT_NE(type, log_.end()) << log_text();
    EXPECT_LT(type, started) << log_text();
}

// The start type, printer states and the default printer of one backup go back in one run.
TEST_F(BatchE2E, AnUndoOfSettingsOfSeveralKindsIsOneRun) {
    init("spooler_disabled");
    add_paused(2);
    print_core::Facts facts = print_core::gather(sys);
    // The backup this first repair returns is passed to the two below, so all three record into
    // one backup and a single restore_latest covers them.
    auto backup = print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::spooler_auto}),
                                          facts, log)
                      .backup;
    // The first repair changed the spooler, so the earlier facts no longer describe the machine
    // the next repairs work on.
    facts = print_core::gather(sys);
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::resume_printer}), facts, log,
                            backup);
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::set_default}), facts, log,
                            backup, "P2");
    // One start type, two resumed printers and one default printer: 1 + 2 + 1 = 4. Fewer would
    // mean a repair changed nothing or recorded elsewhere, and the single run below would prove
    // less.
    ASSERT_EQ(backup->items.size(), 4u) << log_text();

    log_.clear();
    EXPECT_EQ(runs_of([&] { EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir)); }), 1)
        << log_text();
    EXPECT_TRUE(printer(machine(), "P1").paused);
    EXPECT_TRUE(printer(machine(), "P2").paused);
    EXPECT_EQ(machine().spooler.start, "Disabled");
    EXPECT_EQ(lines_with("預設印表機改回").size(), 1u) << log_text();
}

// A printer that is gone is no failure of the undo, and the printers beside it come back.
TEST_F(BatchE2E, AnUndoPastARemovedPrinterPutsTheOthersBack) {
    init("healthy");
    add_paused(3);
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::resume_printer}),
                            print_core::gather(sys), log);
    // Removed only after the repair, so the backup still holds an entry for P2 that the undo has
    // to step over.
    winsim::transact(root_, [&](winsim::Machine& m) {
        m.printers.erase(std::find_if(m.printers.begin(), m.printers.end(),
                                      [](const winsim::Printer& p) { return p.name == "P2"; }));
        return true;
    });
    log_.clear();
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir)) << log_text();
    // The tag is part of the match: the skipped printer must be reported as a "dim" note, not as
    // an "err" line.
    EXPECT_EQ(lines_with("dim|\u3000－ 「P2」已經不在這台電腦上").size(), 1u) << log_text();
    EXPECT_TRUE(printer(machine(), "P1").paused);
    EXPECT_TRUE(printer(machine(), "P3").paused);
}

}  // namespace
