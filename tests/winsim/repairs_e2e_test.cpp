// Every repair on the simulated PC: it fixes the problem it is meant for, proved by a fresh
// gather and evaluate, and its undo puts the settings back.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "make_printer.h"
#include "print_core/diagnosis/diagnosis.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/undo/undo.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"
#include "sim_fixture.h"

namespace {

using print_core::contains;
using print_core::Evaluation;
using print_core::Facts;

// Takes a simulated PC through problem, repair and undo. A test loads a scenario with init, runs a
// repair on freshly gathered facts, and judges the outcome from a second gather, the collected log
// and the simulated machine itself. Undo goes through restore_latest on sys.backup_dir, so it has
// to follow the repair whose backup it should consume. The log keeps growing through a test unless
// the test clears it.
const std::string EPSON = "EPSON L4160 Series";
const std::string PDF = "Microsoft Print to PDF";

// The base fixture supplies sys, init and machine(); this class adds the log capture and shortcuts
// for asking about one check, one planned repair or one printer.
class RepairsE2E : public winsim_test::SimRootTest {
protected:
    // winsim answers at once, so the pauses between status polls can go.
    RepairsE2E() {
        sys.sleep = [](double) {};
    }
    // Entries have the form tag|message, so one search can cover severity and wording together, as
    // in "ok|" or "err|".
    std::vector<std::string> log_;
    print_core::LogFn log = [this](const std::string& m, print_core::LogTag t) {
        log_.push_back(std::string(print_core::tag_name(t)) + "|" + m);
    };

    // Gathers anew on every call. A test that needs two runs to see the same snapshot must keep
    // the returned value.
    Facts facts() { return print_core::gather(sys); }

    static print_core::CheckState state(const Evaluation& e, const std::string& key) {
        for (const auto& c : e.checks)
            if (c.key == key) return c.state;
        // A mistyped key has to be reported here: the wait returned below would satisfy a caller
        // that merely expects a state other than ok.
        ADD_FAILURE() << "no check " << key;
        return print_core::CheckState::wait;
    }

    static bool planned(const Evaluation& e, print_core::RepairId key) {
        return std::find(e.plan.begin(), e.plan.end(), key) != e.plan.end();
    }

    // Runs one repair on a fresh snapshot and returns the fresh evaluation after it.
    Evaluation repair(print_core::RepairId key, const std::string& target = "") {
        // The facts are read before the repair starts, and the return line reads them again, so
        // the evaluation reflects the machine and not what the repair claims. With an empty target
        // the repair finds its own printer; test_page, for one, goes to the default.
        print_core::run_repairs(sys, print_core::find_repairs({key}), facts(), log, nullptr, target);
        return print_core::evaluate(facts());
    }

    bool logged(const std::string& part) const {
        return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return contains(l, part); });
    }
    std::string log_text() const { return print_core::join(log_, "\n"); }

    // The reference points into m, so m must outlive its use. Passing machine() directly works
    // just for reading a field within the same expression.
    const winsim::Printer& printer(const winsim::Machine& m, const std::string& name) {
        const winsim::Printer* p = winsim::find_printer(m, name);
        // Stands in for a missing printer: the expectation below records the failure, and the
        // caller still gets a valid reference to read.
        static winsim::Printer none;
        EXPECT_TRUE(p) << name;
        return p ? *p : none;
    }
};

TEST_F(RepairsE2E, ClearQueueEmptiesAStuckQueue) {
    init("stuck_queue");
    Evaluation before = print_core::evaluate(facts());
    // Shows that the scenario really has the problem; without this, an ok afterwards would prove
    // nothing about the repair.
    EXPECT_NE(state(before, "jobs"), print_core::CheckState::ok);
    EXPECT_TRUE(planned(before, print_core::RepairId::clear_queue));
    Evaluation after = repair(print_core::RepairId::clear_queue);
    EXPECT_EQ(state(after, "jobs"), print_core::CheckState::ok) << log_text();
    EXPECT_EQ(state(after, "spool"), print_core::CheckState::ok) << log_text();
    EXPECT_EQ(state(after, "spooler"), print_core::CheckState::ok);
    // Two stuck jobs of two files each, and two leftover files; counted as documents.
    EXPECT_TRUE(logged("ok|\u3000✔ 清掉 2 份卡住的文件（「季報表.xlsx」（EPSON L4160 Series）、"
                       "「會議記錄.docx」（EPSON L4160 Series））和 2 個舊檔"))
        << log_text();
}

TEST_F(RepairsE2E, RestartSpoolerBringsAHungSpoolerBack) {
    init("hung_spooler");
    Evaluation before = print_core::evaluate(facts());
    // The printers check is the one to watch: a hung spooler still reports Running while calls to
    // it fail.
    EXPECT_NE(state(before, "printers"), print_core::CheckState::ok);
    Evaluation after = repair(print_core::RepairId::restart_spooler);
    EXPECT_EQ(state(after, "spooler"), print_core::CheckState::ok) << log_text();
    EXPECT_EQ(state(after, "printers"), print_core::CheckState::ok) << log_text();
    // The warning proves that the ordinary stop was tried and failed before the process was ended
    // by force.
    EXPECT_TRUE(logged("warn|\u3000列印服務停不下來，強制結束…"));
    EXPECT_EQ(machine().spooler.status, "Running");
}

TEST_F(RepairsE2E, SpoolerAutoFixesADisabledSpoolerAndUndoDisablesItAgain) {
    init("spooler_disabled");
    Evaluation before = print_core::evaluate(facts());
    EXPECT_EQ(state(before, "spooler"), print_core::CheckState::fail);
    EXPECT_TRUE(planned(before, print_core::RepairId::spooler_auto));
    Evaluation after = repair(print_core::RepairId::spooler_auto);
    EXPECT_EQ(state(after, "spooler"), print_core::CheckState::ok) << log_text();
    EXPECT_TRUE(logged("ok|\u3000✔ 列印服務改成「自動」啟動（原本：停用）"));

    // The repair saved the old start type before changing it; the undo reads it back from that
    // backup.
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir));
    EXPECT_EQ(machine().spooler.start, "Disabled");
}

TEST_F(RepairsE2E, ResumePrinterAndThenUndoBringsThePausedStateBack) {
    init("paused_offline");
    Evaluation before = print_core::evaluate(facts());
    EXPECT_NE(state(before, "status"), print_core::CheckState::ok);
    EXPECT_TRUE(planned(before, print_core::RepairId::resume_printer));
    Evaluation after = repair(print_core::RepairId::resume_printer);
    EXPECT_EQ(state(after, "status"), print_core::CheckState::ok) << log_text();
    EXPECT_FALSE(printer(machine(), EPSON).paused);
    EXPECT_FALSE(printer(machine(), EPSON).work_offline);

    // Drops the repair's own lines so that the comparison below sees the undo's output alone.
    log_.clear();
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir));
    // Comparing the whole list also proves that both flags are reported in a single line and that
    // nothing else was logged.
    EXPECT_EQ(log_, std::vector<std::string>{"ok|\u3000✔ 「" + EPSON + "」改回暫停、離線使用"});
    EXPECT_TRUE(printer(machine(), EPSON).paused);
    EXPECT_TRUE(printer(machine(), EPSON).work_offline);
    // A restored backup no longer counts as the latest, so a further undo moves on to an older one
    // instead of repeating this one.
    EXPECT_FALSE(print_core::latest_backup(sys.backup_dir).path) << "the file is marked restored";
}

TEST_F(RepairsE2E, SetDefaultAndUndoRestoreTheDefaultAndWindowsManagement) {
    init("pdf_default");
    Evaluation before = print_core::evaluate(facts());
    EXPECT_NE(state(before, "default"), print_core::CheckState::ok);
    Evaluation after = repair(print_core::RepairId::set_default, EPSON);
    EXPECT_EQ(state(after, "default"), print_core::CheckState::ok) << log_text();
    // The scenario starts with 0, where Windows manages the default printer; choosing one by hand
    // has to turn that off by writing 1.
    EXPECT_EQ(machine().registry.legacy_default, 1);

    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir));
    // One copy serves the checks below, because default_printer returns a pointer into the machine
    // it was given.
    winsim::Machine m = machine();
    EXPECT_EQ(m.registry.legacy_default, 0);
    ASSERT_TRUE(winsim::default_printer(m));
    EXPECT_EQ(winsim::default_printer(m)->name, PDF);
}

TEST_F(RepairsE2E, UndoOfSetDefaultRemovesAManagementValueThatWasAbsent) {
    const auto& r = init("healthy");
    winsim::transact(r, [](winsim::Machine& m) {
        // Makes the registry value absent, which is a different state from 0 and has to survive
        // the round trip through the backup.
        m.registry.legacy_default.reset();
        return true;
    });
    Facts f = facts();
    // In the facts, -1 stands for an absent value.
    EXPECT_EQ(f.legacy_default, -1);
    // Runs on the very snapshot checked above, so the backup is made from facts that say the value
    // was absent.
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::set_default}), f, log,
                            nullptr, PDF);
    EXPECT_EQ(machine().registry.legacy_default, 1);
    EXPECT_EQ(winsim::default_printer(machine())->name, PDF);

    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir));
    winsim::Machine m = machine();
    EXPECT_FALSE(m.registry.legacy_default) << "the value was absent before, so it is removed again";
    EXPECT_EQ(winsim::default_printer(m)->name, EPSON);
}

TEST_F(RepairsE2E, TestPagePrintsOnTheDefaultPrinter) {
    init("healthy");
    Evaluation after = repair(print_core::RepairId::test_page);
    EXPECT_TRUE(logged("ok|\u3000✔ 已送出測試頁到「" + EPSON + "」：印表機有印出來就代表電腦這邊正常"))
        << log_text();
    winsim::Machine m = machine();
    // The log shows just that the page was sent; the simulator's history shows that it was
    // printed, and on which printer.
    EXPECT_TRUE(contains(print_core::join(m.history, "\n"), "test page printed on \"" + EPSON + "\""))
        << print_core::join(m.history, "\n");
    EXPECT_EQ(state(after, "jobs"), print_core::CheckState::ok);
}

TEST_F(RepairsE2E, RemovePrinterTakesAPrinterAndItsFreeDriver) {
    const auto& r = init("healthy");
    winsim::transact(r, [](winsim::Machine& m) {
        m.printers.push_back(winsim_test::make_printer("Broken Laser", "USB007", "Broken Driver"));
        // The driver list is separate from the printers, so the driver must be added by hand. No
        // other printer added here uses it, which lets the repair remove it too.
        m.drivers.push_back("Broken Driver");
        return true;
    });
    Evaluation after = repair(print_core::RepairId::remove_printer, "Broken Laser");
    EXPECT_EQ(state(after, "printers"), print_core::CheckState::ok);
    winsim::Machine m = machine();
    EXPECT_FALSE(winsim::find_printer(m, "Broken Laser"));
    EXPECT_EQ(std::count(m.drivers.begin(), m.drivers.end(), "Broken Driver"), 0);
    EXPECT_TRUE(logged("ok|\u3000✔ 驅動程式「Broken Driver」也移除了")) << log_text();
    // The one-element list keeps the fresh facts alive for the whole loop. This repeats the check
    // through the product's own reading, besides the simulator's state above.
    for (const Facts& f : {facts()})
        for (const auto& p : f.printers) EXPECT_NE(p.name, "Broken Laser");
}

TEST_F(RepairsE2E, OpenSettingsAsksTheShellForThePrintersPage) {
    init("healthy");
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::open_settings}), facts(),
                            log);
    EXPECT_TRUE(logged("ok|\u3000已開啟 Windows 的「印表機與掃描器」設定")) << log_text();
    winsim::Machine m = machine();
    EXPECT_TRUE(contains(print_core::join(m.history, "\n"), "shell open ms-settings:printers"))
        << print_core::join(m.history, "\n");
}

TEST_F(RepairsE2E, TwoRunsInTheSameSecondGetTheSecondNumbered) {
    init("paused_offline");
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 124 and 5 mean June 2024. With the fields
    // below this is 08:00 local time, which gives the file name 20240601_080000.
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 1;
    tm.tm_hour = 8;
    tm.tm_isdst = -1;
    auto at = print_core::Clock::from_time_t(std::mktime(&tm));
    // Freezes the clock so that both runs want the same file name.
    sys.now = [at] { return at; };
    // Both runs share this snapshot, so the second one also sees a paused printer and has a state
    // to save, although the first has already resumed it.
    Facts f = facts();
    auto first =
        print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::resume_printer}), f, log)
            .backup;
    auto second =
        print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::resume_printer}), f, log)
            .backup;
    ASSERT_TRUE(first->path && second->path);
    EXPECT_EQ(print_core::path_u8(first->path->filename()), "20240601_080000.json");
    EXPECT_EQ(print_core::path_u8(second->path->filename()), "20240601_080000_2.json");
    // The numbered file must rank as the later one, or an undo would start with the older run.
    EXPECT_EQ(print_core::latest_backup(sys.backup_dir).path, second->path);
}

// A name that would break out of a badly quoted literal, run a subexpression, or match other
// printers as a wildcard pattern.
TEST_F(RepairsE2E, HostilePrinterNameReachesWindowsExactlyAndTouchesNoOtherPrinter) {
    // Mixes straight and typographic quotes, which PowerShell both accepts as string delimiters,
    // with a subexpression, wildcards, a bracket set, a backtick escape and a statement separator.
    const std::string hostile = "Lab's “HP*” ‘x’ $(Remove-Printer -Name *) [2F] `n; '";
    // The first name differs from the hostile one just where a pattern is loose: HP* covers HP1,
    // and [2F] stands for a single 2 or F. The others are fragments that a broken quote or pattern
    // might hit.
    const std::vector<std::string> bystanders = {"Lab's “HP1” ‘x’ $(Remove-Printer -Name *) 2 `n; '", "Lab*",
                                                 "[2F]", "HP*"};
    const auto& r = init("healthy");
    winsim::transact(r, [&](winsim::Machine& m) {
        int n = 10;
        for (const std::string& name : bystanders) {
            m.printers.push_back(
                winsim_test::make_printer(name, "USB0" + std::to_string(n++), "Shared Driver"));
            // Starting paused makes a stray resume visible: a bystander reached by mistake would
            // lose this flag.
            m.printers.back().paused = true;
        }
        m.printers.push_back(winsim_test::make_printer(hostile, "USB099", "Hostile Driver ‘*’"));
        m.printers.back().paused = true;
        m.drivers.push_back("Shared Driver");
        m.drivers.push_back("Hostile Driver ‘*’");
        return true;
    });
    // Returns the machine it checked, so the caller's own expectations look at the same state. The
    // step name tells which operation did the damage.
    auto untouched = [&](const std::string& step) {
        winsim::Machine m = machine();
        for (const std::string& name : bystanders) {
            EXPECT_TRUE(printer(m, name).paused) << step << ": " << name;
            EXPECT_FALSE(printer(m, name).work_offline) << step << ": " << name;
        }
        return m;
    };

    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::resume_printer}), facts(),
                            log, nullptr, hostile);
    winsim::Machine m = untouched("resume");
    EXPECT_FALSE(printer(m, hostile).paused) << log_text();

    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::set_default}), facts(), log,
                            nullptr, hostile);
    m = untouched("set_default");
    ASSERT_TRUE(winsim::default_printer(m)) << log_text();
    EXPECT_EQ(winsim::default_printer(m)->name, hostile);

    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::test_page}), facts(), log,
                            nullptr, hostile);
    m = untouched("test_page");
    EXPECT_TRUE(logged("ok|\u3000✔ 已送出測試頁到「" + hostile + "」")) << log_text();

    // Undo both backups: the hostile printer goes back to paused, the default to EPSON.
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir));
    // The first undo marked the set_default backup as restored, so this one reaches the older
    // resume backup. The test page in between left nothing to undo.
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir));
    m = untouched("undo");
    EXPECT_TRUE(printer(m, hostile).paused);
    EXPECT_EQ(winsim::default_printer(m)->name, EPSON);

    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::remove_printer}), facts(),
                            log, nullptr, hostile);
    m = untouched("remove");
    EXPECT_FALSE(winsim::find_printer(m, hostile)) << log_text();
    // The healthy PC has 6 printers; with the 4 bystanders that makes 10 once the hostile one is
    // gone.
    EXPECT_EQ(m.printers.size(), 6u + bystanders.size());
    EXPECT_EQ(std::count(m.drivers.begin(), m.drivers.end(), "Hostile Driver ‘*’"), 0) << log_text();
    EXPECT_EQ(std::count(m.drivers.begin(), m.drivers.end(), "Shared Driver"), 1);
    // The log was not cleared in this test, so this covers every step above, undo included.
    EXPECT_FALSE(logged("err|")) << log_text();
}

}  // namespace
