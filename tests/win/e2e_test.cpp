// The whole check on Windows: read_state sends the snapshot query through run_ps to a
// PowerShell that is the Windows build of winsim (in a sim root laid out by `winsim.exe
// init`), reads the marker line, and evaluate judges it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/model/facts.h"
#include "print_core/platform/env.h"
#include "print_core/platform/process.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/spooler/marks.h"
#include "print_core/undo/undo.h"
#include "print_core/util/text.h"
#include "win_test_util.h"

namespace print_core {
namespace {

namespace fs = std::filesystem;

std::string winsim_exe() {
    return path_u8(u8path(platform::executable_path()).parent_path() / u8path(WINSIM_FROM_TESTS));
}

class Win32EndToEnd : public ::testing::Test {
protected:
    wintest::EnvGuard root_guard_{"SystemRoot"};
    wintest::TempDir dir_{"e2e"};

    // The machine the core is handed: the real runner on the sim root, the backups and the
    // PC's records inside the test's folder (never the prefix's own ProgramData, which
    // outlives the run).
    System sys;

    fs::path root() const { return dir_.path() / "pc"; }

    void init(const std::string& scenario) {
        const platform::ProcessOutcome r =
            platform::run_process({winsim_exe(), "init", path_u8(root()), scenario}, 60);
        ASSERT_TRUE(r.started) << r.error;
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        ASSERT_TRUE(fs::is_regular_file(root() / "System32/WindowsPowerShell/v1.0/powershell.exe"));
        platform::set_env("SystemRoot", path_u8(root()));
        sys = real_system();
        sys.backup_dir = dir_.path() / "appdata" / "Corvelin" / "backups";
        sys.records_dir = dir_.path() / "ProgramData" / "Corvelin";
    }

    // Renames a printer everywhere the machine knows it: its record and its queued jobs.
    void rename_printer(const std::string& from, const std::string& to) {
        std::vector<fs::path> files = {root() / "winsim" / "machine.json"};
        for (const auto& e : fs::directory_iterator(root() / "System32/spool/PRINTERS")) {
            if (e.path().extension() == ".SHD") files.push_back(e.path());
        }
        for (const auto& file : files) {
            std::string text = wintest::read_file(file);
            for (std::size_t at = text.find(from); at != std::string::npos;
                 at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
            std::ofstream(file, std::ios::binary) << text;
        }
    }

    Facts read() {
        const StateRead s = read_state(sys);
        EXPECT_EQ(s.error, "");
        return s.facts.value_or(Facts{});
    }
};

const CheckResult& check(const Evaluation& e, const std::string& key) {
    static const CheckResult none;
    for (const auto& c : e.checks) {
        if (c.key == key) return c;
    }
    return none;
}

bool has(const std::vector<RepairId>& plan, RepairId key) {
    return std::find(plan.begin(), plan.end(), key) != plan.end();
}

TEST_F(Win32EndToEnd, HealthyPcNeedsNoRepair) {
    init("healthy");
    const Facts f = read();
    ASSERT_TRUE(f.spooler.has_value());
    EXPECT_EQ(f.spooler->status, "Running");
    EXPECT_EQ(f.printers.size(), 6u);
    EXPECT_EQ(f.spool_dir, path_u8(root() / "System32" / "spool" / "PRINTERS"));
    const Evaluation e = evaluate(f);
    EXPECT_EQ(e.checks.size(), 8u);
    EXPECT_TRUE(e.plan.empty());
    for (const auto& c : e.checks) EXPECT_NE(c.state, CheckState::fail) << c.key << ": " << c.detail;
}

TEST_F(Win32EndToEnd, StuckQueueIsFoundAndClearingIsPlanned) {
    init("stuck_queue");
    const Facts f = read();
    EXPECT_FALSE(f.jobs.empty());
    EXPECT_GT(f.spool_files, 0);
    const Evaluation e = evaluate(f);
    EXPECT_EQ(check(e, "jobs").state, CheckState::fail) << check(e, "jobs").detail;
    EXPECT_TRUE(has(e.plan, RepairId::clear_queue));
}

TEST_F(Win32EndToEnd, StoppedSpoolerLeavesThePrintersUnread) {
    init("spooler_stopped");
    const Facts f = read();
    ASSERT_TRUE(f.spooler.has_value());
    EXPECT_EQ(f.spooler->status, "Stopped");
    EXPECT_FALSE(f.printer_err.empty());
    EXPECT_TRUE(f.printers.empty());
    const Evaluation e = evaluate(f);
    EXPECT_EQ(check(e, "spooler").state, CheckState::fail) << check(e, "spooler").detail;
    EXPECT_FALSE(e.plan.empty());
}

// A Chinese printer name with an apostrophe travels from the fake PowerShell's UTF-8
// output through the pipe and the marker line into the verdict unchanged.
TEST_F(Win32EndToEnd, ChinesePrinterNameReachesTheVerdict) {
    init("paused_offline");
    const std::string name = "財務部 印表機 O'Neil";
    rename_printer("EPSON L4160 Series", name);
    const Facts f = read();
    const auto named =
        std::find_if(f.printers.begin(), f.printers.end(), [&](const Printer& p) { return p.name == name; });
    ASSERT_NE(named, f.printers.end());
    const Evaluation e = evaluate(f);
    EXPECT_TRUE(has(e.plan, RepairId::resume_printer));
    EXPECT_TRUE(contains(check(e, "status").detail + e.verdict, name)) << check(e, "status").detail << "\n"
                                                                       << e.verdict;
}

// Clearing the queue of a hung spooler on Windows: one PowerShell run stops it (by force),
// waits for the tool to empty the spool folder through the hand-shake files, and starts it
// again; the next check does not count the forced end as a crash.
TEST_F(Win32EndToEnd, ClearingTheQueueOfAHungSpoolerIsOneRunAndItsKillNoCrash) {
    init("hung_spooler");
    const Facts before = read();
    std::vector<std::string> lines;
    run_repairs(sys, find_repairs({RepairId::clear_queue}), before,
                [&](const std::string& m, LogTag) { lines.push_back(m); });
    const std::string log = join(lines, "\n");
    EXPECT_TRUE(contains(log, "列印服務停不下來，強制結束…")) << log;
    EXPECT_TRUE(contains(log, "✔ 列印服務已啟動")) << log;
    EXPECT_TRUE(fs::is_empty(root() / "System32/spool/PRINTERS")) << log;

    int stop_start = 0, others = 0;
    for (const auto& e : fs::directory_iterator(root() / "winsim" / "transcript")) {
        const std::string script = wintest::read_file(e.path());
        if (contains(script, "Stop-Service Spooler") || contains(script, "Start-Service Spooler"))
            ++(contains(script, "\n$go = ") ? stop_start : others);
    }
    EXPECT_EQ(stop_start, 1);
    EXPECT_EQ(others, 0) << "stop and start went in one run";
    EXPECT_FALSE(fs::exists(sys.backup_dir / STOPPED_FILE) || fs::exists(sys.backup_dir / GO_FILE));

    Facts after = read();
    after.own_kills = spooler_kills(sys.records_dir);
    EXPECT_EQ(after.crashes, 1);
    ASSERT_EQ(after.own_kills.size(), 1u);
    const Evaluation judged = evaluate(after);
    const CheckResult& stability = check(judged, "stability");
    EXPECT_EQ(stability.state, CheckState::ok) << stability.detail;
    EXPECT_EQ(stability.detail, "最近 7 天沒有當掉（有 1 次是本程式修復時強制結束的，不算在內）");
}

}  // namespace
}  // namespace print_core
