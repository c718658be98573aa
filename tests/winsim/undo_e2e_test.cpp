// The undo on the simulated PC: a cleared queue comes back, and the undo always reaches
// the last change, past printers that were removed and files that were damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "actions.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/spool/quarantine.h"
#include "print_core/undo/undo.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"
#include "sim_fixture.h"
#include "spool.h"

namespace {

using print_core::contains;
using print_core::Facts;

const std::string EPSON = "EPSON L4160 Series";

// Adds to the fixture what the undo tests share: no real waiting, a log that can be searched, and
// the queues as the product sees them. A test usually runs a repair, clears the log, restores and
// then compares.
class UndoE2E : public winsim_test::SimRootTest {
protected:
    UndoE2E() {
        sys.sleep = [](double) {};
    }
    // Entries have the form "tag|message", such as "ok|..." or "warn|...", so a test can check the
    // kind of a line together with its text. Tests clear it before the undo, so that lines from
    // the repair cannot satisfy a check meant for the undo.
    std::vector<std::string> log_;
    print_core::LogFn log = [this](const std::string& m, print_core::LogTag t) {
        log_.push_back(std::string(print_core::tag_name(t)) + "|" + m);
    };

    // Takes a new snapshot on each call. The repairs are handed one taken just before they run, so
    // they work from the current state.
    Facts facts() { return print_core::gather(sys); }

    // The documents of the queues, as Get-PrintJob answers them.
    std::multiset<std::string> documents() {
        // A multiset ignores the order of the jobs but still counts duplicates: two jobs with the
        // same name on one printer stay two entries.
        std::multiset<std::string> docs;
        for (const auto& j : facts().jobs) docs.insert(j.printer + ": " + j.doc);
        return docs;
    }

    bool logged(const std::string& part) const {
        return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return contains(l, part); });
    }
    std::string log_text() const { return print_core::join(log_, "\n"); }
};

TEST_F(UndoE2E, AClearedQueueOfThreeDocumentsComesBackWithTheUndo) {
    const auto& r = init("stuck_queue");
    // The scenario brings two documents for one printer. The third belongs to another printer, so
    // the undo has to bring back more than one queue.
    winsim::transact(r, [&](winsim::Machine& m) {
        winsim::SpoolJob job;
        job.printer = "Brother HL-L3270CDW series";
        job.document = "合約 第3版.pdf";
        job.status = "Error";
        job.bytes = 4096;
        winsim::add_job(m, r.spool_dir(), job);
        return true;
    });
    // Pinned to its exact content first, so the comparison after the undo cannot pass with two
    // empty sets.
    const std::multiset<std::string> before = documents();
    ASSERT_EQ(before, (std::multiset<std::string>{EPSON + ": 季報表.xlsx", EPSON + ": 會議記錄.docx",
                                                  "Brother HL-L3270CDW series: 合約 第3版.pdf"}));

    auto backup = print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::clear_queue}),
                                          facts(), log)
                      .backup;
    EXPECT_TRUE(documents().empty()) << log_text();
    ASSERT_TRUE(backup->path) << log_text();
    // The message names the first two documents and gives the total of 3; the 2 old files are
    // counted separately.
    EXPECT_TRUE(logged("ok|\u3000✔ 清掉 3 份卡住的文件（「季報表.xlsx」（EPSON L4160 Series）、"
                       "「會議記錄.docx」（EPSON L4160 Series）等 3 份）和 2 個舊檔"))
        << log_text();

    log_.clear();
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir)) << log_text();
    EXPECT_EQ(documents(), before) << log_text();
    EXPECT_EQ(machine().spooler.status, "Running");
    // The only backup has been used, so no further undo is on offer.
    EXPECT_FALSE(print_core::latest_backup(sys.backup_dir).path);
}

TEST_F(UndoE2E, APendingItemWhosePrinterWasRemovedNoLongerBlocksTheUndo) {
    const auto& r = init("paused_offline");
    // The order of the two repairs matters: the undo starts with the newest backup, so
    // resume_printer has to come second to stand in front of spooler_auto.
    auto older = print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::spooler_auto}),
                                         facts(), log)
                     .backup;
    auto newer = print_core::run_repairs(
                     sys, print_core::find_repairs({print_core::RepairId::resume_printer}), facts(), log)
                     .backup;
    ASSERT_TRUE(older->path && newer->path);
    // The printer goes while its item is still pending.
    winsim::transact(r, [&](winsim::Machine& m) {
        // The pointer leads into m.printers, so subtracting data() gives the index to erase. This
        // relies on the scenario containing the printer, as a null result would not give a valid
        // index.
        winsim::Printer* p = winsim::find_printer(m, EPSON);
        m.printers.erase(m.printers.begin() + (p - m.printers.data()));
        return true;
    });

    log_.clear();
    // The newer backup has nothing left to change, yet the undo succeeds and uses it up. Otherwise
    // the second call would meet the same item again and never reach the start type.
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir)) << log_text();
    EXPECT_TRUE(logged("dim|\u3000－ 「" + EPSON + "」已經不在這台電腦上，沒有東西要改回")) << log_text();
    log_.clear();
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir)) << log_text();
    EXPECT_TRUE(logged("ok|\u3000✔ 列印服務的啟動方式改回「Automatic」")) << log_text();
    EXPECT_FALSE(print_core::latest_backup(sys.backup_dir).path);
}

TEST_F(UndoE2E, ACorruptNewestBackupIsSetAsideAndTheOneBeforeRestored) {
    init("paused_offline");
    auto b = print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::resume_printer}),
                                     facts(), log)
                 .backup;
    ASSERT_TRUE(b->path);
    // Named for 2099 and written after the real backup, so it counts as the newest. The JSON
    // breaks off inside the items list and cannot be parsed. The temporary stream closes at the
    // end of its statement, so the text is on disk before the undo looks.
    const auto broken = b->folder / "20991231_235959.json";
    std::ofstream(broken) << "{\"time\": \"2099-12-31 23:59:59\", \"items\": [";

    log_.clear();
    // A single call does both: it renames the damaged file and goes on to restore the backup
    // before it.
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir)) << log_text();
    EXPECT_TRUE(logged("warn|備份檔壞了，讀不出來：" + print_core::path_u8(broken) +
                       "（已改名成 20991231_235959.broken 放在一邊）"))
        << log_text();
    // The repair had resumed the printer, so finding it paused again shows that the older backup
    // was really applied.
    EXPECT_TRUE(winsim::find_printer(machine(), EPSON)->paused);
}

TEST_F(UndoE2E, AfterAClearQueueThatKeptNothingTheQuestionSaysTheBackupIsOlder) {
    init("stuck_paused");
    // This earlier repair leaves the backup that the undo must still offer after the queue has
    // been cleared.
    auto b = print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::resume_printer}),
                                     facts(), log)
                 .backup;
    ASSERT_TRUE(b->path);
    // A disk too full to keep the cleared files: the queue is deleted as before, nothing saved.
    sys.free_space = [](const std::filesystem::path&) { return std::optional<std::uintmax_t>(0); };
    auto cleared = print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::clear_queue}),
                                           facts(), log)
                       .backup;
    EXPECT_FALSE(cleared->path) << log_text();

    print_core::LatestBackup latest = print_core::latest_backup(sys.backup_dir);
    // The backup on offer is still the first one, although clearing the queue was the last repair.
    // The question therefore has to mention both, so that the person knows which change is undone.
    EXPECT_EQ(latest.path, b->path);
    const std::string question = print_core::describe_undo(latest);
    // The two checks stop and resume at the brackets, leaving what stands between them unchecked.
    EXPECT_TRUE(contains(question, "\n最近一次的修復「清除卡住的列印工作」（")) << question;
    EXPECT_TRUE(contains(question, "）沒有改到設定；這次改回的是更早、")) << question;
}

TEST_F(UndoE2E, TheSpoolerDropsJobsOfPrintersThatAreGoneWhenItStarts) {
    const auto& r = init("stuck_queue");
    // The job goes straight into the spool folder under a printer the machine does not have.
    winsim::transact(r, [&](winsim::Machine& m) {
        winsim::SpoolJob job;
        job.printer = "Printer That Was Removed";
        job.document = "orphan.pdf";
        winsim::add_job(m, r.spool_dir(), job);
        return true;
    });
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::restart_spooler}), facts(),
                            log);
    // Looks in the spool folder itself, so the job must really be gone and not just be missing
    // from the snapshot.
    for (const auto& j : winsim::list_spool(r.spool_dir()).jobs) EXPECT_NE(j.document, "orphan.pdf");
    EXPECT_EQ(documents().size(), 2u) << "the others stay";
}

}  // namespace
