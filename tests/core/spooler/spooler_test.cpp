/*
 * Tests stopping, starting and repairing the print service against a FakeSystem that answers
 * scripts from a lambda and keeps lists of the scripts, commands, limits and pauses it was given.
 * FakeSpooler builds those answers out of a few states, so many tests set a state, call the
 * service and compare the log with the scripts run. Calls on one System depend on each other
 * through what is on disk: a stop leaves an in-progress record and a start that reaches Running
 * removes it. Where waiting matters, the clock is replaced by one that jumps at each reading.
 */
#include "print_core/spooler/service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "print_core/platform/env.h"
#include "print_core/platform/registry.h"
#include "print_core/spooler/marks.h"
#include "print_core/util/log_indent.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "support/fake_system.h"

namespace print_core {
namespace {

using testing::FakeSystem;
using testing::LogLines;
namespace fs = std::filesystem;


// A spooler as the service scripts report it: the stop script ends in `stop_state` after
// its polls and `final_state` after a forced end; the start script reaches `start_state`
// and prints `start_text` (Start-Service's error record, say) after its markers.
struct FakeSpooler {
    std::string stop_state = "Stopped";
    std::string final_state = "Stopped";
    std::string start_state = "Running";
    std::string start_text;
    std::string dependents;   // DEPENDENT= lines of the stop script
    std::string started;      // STARTED= / NOTSTARTED= lines of the start script
    std::string status = "Stopped";

    // The lambda holds this, not a copy: a field changed later shows in the next script's answer,
    // and the FakeSpooler has to outlive the System using it.
    FakeSystem::PsAnswer answer() {
        return [this](const std::string& script) -> RunResult {
            if (script == SPOOLER_STATUS_PS) return {0, status + "\r\n"};
            if (testing::is_stop_start_script(script))
                return testing::answer_stop_start(
                    script, dependents + "STATE=" + stop_state + "\r\nFINAL=" + final_state + "\r\n",
                    start_answer());
            if (starts_with(script, "$s = Get-Service Spooler"))
                return {0, dependents + "STATE=" + stop_state + "\r\nFINAL=" + final_state + "\r\n"};
            if (starts_with(script, "Start-Service Spooler")) return start_answer();
            return {0, ""};
        };
    }
    // Any start_text also makes the exit code 1, while STATE= still says what start_state says.
    // This lets a test have Start-Service complain although the service reached Running.
    RunResult start_answer() const {
        return {start_text.empty() ? 0 : 1, "STATE=" + start_state + "\r\n" + started + start_text};
    }
};

using Cmd = std::vector<std::string>;
// The commands the tool runs itself, seen through sys.cmds(). The stop script has its own taskkill
// lines, which do not show up there.
const Cmd KILL_SPOOLER = {"taskkill", "/F", "/IM", "spoolsv.exe"};
const Cmd KILL_ISOLATION = {"taskkill", "/F", "/IM", "PrintIsolationHost.exe"};

TEST(SpoolerStatus, TakesTheLastTrimmedLine) {
    struct Case {
        const char* why;
        std::string out;
        std::string want;
    };
    // Blank lines at the end are passed over and the last line with text is trimmed, so a warning
    // before the state does no harm. A time-out message comes back as if it were the state, and
    // the caller can log it as it stands.
    const std::vector<Case> cases = {
        {"no output", "", ""},
        {"only blanks", "  \r\n \r\n", ""},
        {"plain", "Running\r\n", "Running"},
        {"warning before the state", "WARNING: slow\r\n\r\n  Stopped  \r\n\r\n", "Stopped"},
        {"time-out text is passed on", "逾時（超過 20 秒沒有回應）", "逾時（超過 20 秒沒有回應）"},
    };
    for (const Case& c : cases) {
        FakeSystem sys([&](const std::string&) { return RunResult{0, c.out}; });
        EXPECT_EQ(spooler_status(sys), c.want) << c.why;
        EXPECT_EQ(sys.scripts(), std::vector<std::string>{"(Get-Service Spooler).Status"}) << c.why;
        EXPECT_EQ(sys.ps_timeouts(), std::vector<int>{20}) << c.why;
    }
}

TEST(ServiceScripts, WaitWithTheirPollsAndEndTheSpoolerOnlyWhenItWontStop) {
    const std::string stop = stop_spooler_script(20);
    EXPECT_TRUE(starts_with(stop, "$s = Get-Service Spooler -ErrorAction Stop\n"));
    EXPECT_TRUE(contains(stop, "Stop-Service Spooler -Force -NoWait -ErrorAction SilentlyContinue\n"));
    // One poll a second with a break at Stopped: 20 is the longest wait in seconds, give or take
    // the calls themselves, and not a fixed pause.
    EXPECT_TRUE(contains(stop, "for($i = 0; $i -lt 20; $i++){ $s = Get-Service Spooler; if($s.Status -eq 'Stopped'){ break }; "
                               "Start-Sleep -Seconds 1 }"));
    // The kill depends on the state the last poll left in $s, so a service that stopped in time is
    // not ended by force.
    EXPECT_TRUE(contains(stop, "if($s.Status -ne 'Stopped'){ taskkill.exe /F /IM spoolsv.exe"));
    EXPECT_TRUE(contains(stop, "taskkill.exe /F /IM PrintIsolationHost.exe"));
    EXPECT_TRUE(contains(stop_spooler_script(5), "$i -lt 5;"));

    const std::string start = start_spooler_script({});
    EXPECT_TRUE(starts_with(start, "Start-Service Spooler -ErrorAction Continue\n"));
    EXPECT_TRUE(contains(start, "$i -lt 15;"));
    EXPECT_FALSE(contains(start, "foreach"));
    // Service names reach the script as quoted literals, and the service is found by its exact
    // name, never as a Start-Service wildcard.
    const std::string with = start_spooler_script({"Brother Monitor", "O'Neil*"});
    EXPECT_TRUE(contains(with, "foreach($n in @('Brother Monitor', 'O''Neil*')){"));
    EXPECT_TRUE(contains(with, "Where-Object { $_.Name -eq $n }"));
    EXPECT_TRUE(contains(with, "Start-Service -InputObject $sv[0] -ErrorAction Stop"));
}

TEST(StopSpooler, StopsAtOnceInOneRunWithoutForce) {
    FakeSpooler spooler;
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_TRUE(stop_spooler(sys, log.fn()));
    EXPECT_EQ(sys.scripts(), std::vector<std::string>{stop_spooler_script(STOP_POLLS)});
    EXPECT_EQ(sys.ps_timeouts(), std::vector<int>{90});
    EXPECT_TRUE(sys.cmds().empty()) << "the script ends the isolation host itself";
    EXPECT_TRUE(sys.sleeps().empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"dim|" + IDSP + "列印服務：已停止"});
}

// The state after the polls decides whether the forced end is logged; the final state alone
// decides the result. StopPending then Stopped is a warning and true, Running then Running a
// warning and false. With neither reported the log shows a question mark and the stop counts as
// failed.
TEST(StopSpooler, LogsTheForcedEndAndTheFinalStateAsBefore) {
    struct Case {
        const char* why;
        std::string stop_state, final_state;
        bool ok;
        std::vector<std::string> lines;
    };
    const std::string warn = "warn|" + IDSP + "列印服務停不下來，強制結束…";
    const std::vector<Case> cases = {
        {"killed and gone", "StopPending", "Stopped", true, {warn, "dim|" + IDSP + "列印服務：已停止"}},
        {"killed, still there", "Running", "Running", false, {warn, "dim|" + IDSP + "列印服務：Running"}},
        {"no state at all", "", "", false, {warn, "dim|" + IDSP + "列印服務：?"}},
    };
    for (const Case& c : cases) {
        FakeSpooler spooler;
        spooler.stop_state = c.stop_state;
        spooler.final_state = c.final_state;
        FakeSystem sys(spooler.answer());
        LogLines log;
        EXPECT_EQ(stop_spooler(sys, log.fn()), c.ok) << c.why;
        EXPECT_EQ(log.lines, c.lines) << c.why;
        EXPECT_EQ(sys.scripts().size(), 1u) << c.why;
        // The kill happened inside the script, yet it is written to the records from here, so that
        // later checks can leave it out.
        EXPECT_EQ(spooler_kills(sys.records_dir()).size(), 1u)
            << c.why << ": the tool's own kill is recorded";
    }
}

// The third argument says that the spooler is known to hang and picks HUNG_STOP_POLLS over
// STOP_POLLS; the forced end and its warning are the same as after the long wait.
TEST(StopSpooler, AKnownHungSpoolerGetsTheShortAttempt) {
    FakeSpooler spooler;
    spooler.stop_state = "StopPending";
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_TRUE(stop_spooler(sys, log.fn(), true));
    EXPECT_EQ(sys.scripts(), std::vector<std::string>{stop_spooler_script(HUNG_STOP_POLLS)});
    EXPECT_EQ(log.lines.front(), "warn|" + IDSP + "列印服務停不下來，強制結束…");
}

TEST(StopSpooler, AScriptThatHangsIsFollowedByTheKillFromHere) {
    FakeSpooler spooler;
    spooler.status = "Stopped";
    // The stop script times out without a STATE line. The tool then ends both processes itself,
    // pauses 2 s and takes the state from the status script, whose Stopped makes the stop a
    // success.
    FakeSystem sys([&](const std::string& script) -> RunResult {
        if (script == SPOOLER_STATUS_PS) return {0, "Stopped\r\n"};
        return {1, "逾時（超過 90 秒沒有回應）", RunEnd::timed_out};
    });
    LogLines log;
    EXPECT_TRUE(stop_spooler(sys, log.fn()));
    EXPECT_EQ(sys.cmds(), (std::vector<Cmd>{KILL_SPOOLER, KILL_ISOLATION}));
    EXPECT_EQ(sys.sleeps(), std::vector<double>{2.0});
    EXPECT_EQ(log.lines, (std::vector<std::string>{"warn|" + IDSP + "列印服務停不下來，強制結束…",
                                                   "dim|" + IDSP + "列印服務：已停止"}));
}

// not_started differs from timed_out: here no script ran, so there is no kill, and the runner's
// own message stands where the state would be in the log.
TEST(StopSpooler, PowerShellThatCannotRunLeavesTheSpoolerAlone) {
    // Ending the spooler now would leave it down: starting it again needs PowerShell too.
    FakeSystem sys(
        [](const std::string&) { return RunResult{1, "執行 PowerShell 失敗：找不到檔案", RunEnd::not_started}; });
    LogLines log;
    EXPECT_FALSE(stop_spooler(sys, log.fn()));
    EXPECT_TRUE(sys.cmds().empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"dim|" + IDSP + "列印服務：執行 PowerShell 失敗：找不到檔案"});
}

// The reported state outweighs the exit code: the answer has exit code 1 and an error text, but
// STATE=Running makes it a success and the error is not logged.
TEST(StartSpooler, RunningReachedWhileStartServiceReportedAnErrorCountsAsStarted) {
    FakeSpooler spooler;
    spooler.start_text = "Start-Service : Service cannot be started";
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_TRUE(start_spooler(sys, log.fn()));
    EXPECT_EQ(sys.scripts(), std::vector<std::string>{start_spooler_script({})});
    EXPECT_EQ(sys.ps_timeouts(), std::vector<int>{120});
    EXPECT_EQ(log.lines, std::vector<std::string>{"ok|" + IDSP + "✔ 列印服務已啟動"});
}

// A start that does not reach Running is said in the tool's own words: the state it
// stayed in and, where the output tells, why; PowerShell's text is never passed on cut.
TEST(StartSpooler, AFailedStartIsSaidInPlainWords) {
    struct Case {
        const char* why;
        std::string state;
        std::string text;
        std::string said;
    };
    const std::string head = "✘ 列印服務沒有啟動（狀態：";
    // The second and third rows carry the same PowerShell text, so the advice there has to follow
    // from the state. The fourth has the state of the third, and its Access is denied leads to the
    // advice on rights. In the first row 250 letters of output leave no trace in the log.
    const std::vector<Case> cases = {
        {"still starting", "StartPending", "  " + std::string(250, 'y') + "\r\n", head + "還在啟動中）"},
        {"stuck stopping", "StopPending",
         "Start-Service : Service 'Print Spooler (Spooler)' cannot be started due to the following error: Cannot "
         "start service Spooler on computer '.'.\r\n    + FullyQualifiedErrorId : "
         "CouldNotStartService,Microsoft.PowerShell.Commands.StartServiceCommand\r\n",
         head + "卡在停止中）：它卡在停止中，請重新開機後再試"},
        {"disabled", "Stopped",
         "Start-Service : Service 'Print Spooler (Spooler)' cannot be started due to the following error: Cannot "
         "start service Spooler on computer '.'.\r\n    + FullyQualifiedErrorId : "
         "CouldNotStartService,Microsoft.PowerShell.Commands.StartServiceCommand\r\n",
         head + "已停止）：Windows 不讓它啟動，它可能被設成「停用」；按「一鍵修復」會把它改回自動再啟動"},
        {"refused", "Stopped", "Start-Service : Access is denied\r\n",
         head + "已停止）：Windows 拒絕了，這個帳號沒有權限啟動服務；請用系統管理員身分再試"},
    };
    for (const Case& c : cases) {
        FakeSpooler spooler;
        spooler.start_state = c.state;
        spooler.start_text = c.text;
        FakeSystem sys(spooler.answer());
        LogLines log;
        EXPECT_FALSE(start_spooler(sys, log.fn())) << c.why;
        EXPECT_EQ(log.lines, std::vector<std::string>{"err|" + IDSP + c.said}) << c.why;
    }
    // A start that times out gives no STATE line, so the log says the state could not be read.
    FakeSystem timed_out(
        [](const std::string&) { return RunResult{1, "逾時（超過 120 秒沒有回應）", RunEnd::timed_out}; });
    LogLines log2;
    EXPECT_FALSE(start_spooler(timed_out, log2.fn()));
    EXPECT_EQ(log2.lines, std::vector<std::string>{"err|" + IDSP + head + "讀不到）"});
}

TEST(StartSpooler, StartsTheDependentsTheStopTookDownAndSaysSo) {
    FakeSpooler spooler;
    // A tab parts the service name from the display name. Scripts use the first, log lines the
    // second; STARTED=Fax carries only the first, so the display name must be remembered from the
    // stop.
    spooler.dependents = "DEPENDENT=BrStMon\tBrother 狀態監視器\r\nDEPENDENT=Fax\tFax\r\n";
    spooler.started = "STARTED=Fax\r\nNOTSTARTED=BrStMon\tCannot start service BrStMon on computer '.'.\r\n";
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_TRUE(stop_spooler(sys, log.fn()));
    EXPECT_TRUE(start_spooler(sys, log.fn()));
    EXPECT_EQ(sys.scripts().back(), start_spooler_script({"Fax", "BrStMon"})) << "started the other way round";
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "dim|" + IDSP + "列印服務：已停止",
                             "ok|" + IDSP + "✔ 列印服務已啟動",
                             "ok|" + IDSP + "✔ 跟著停下的「Fax」也重新啟動了",
                             "err|" + IDSP + "✘ 跟著停下的「Brother 狀態監視器」沒有啟動，請到「服務」裡手動啟動它",
                         }));
    // Once they have been started, a later start does not start them again.
    EXPECT_TRUE(start_spooler(sys, log.fn()));
    // The list is used up by the first start that reaches Running, even though BrStMon failed in
    // it, so no later start repeats it.
    EXPECT_EQ(sys.scripts().back(), start_spooler_script({}));
}

TEST(StartSpooler, LongWaitsSayNowAndThenThatTheyGoOn) {
    // Each reading of the clock moves it on 4 s; the script answers once two lines are out.
    auto t = std::make_shared<Clock::time_point>(Clock::now());
    LogLines log;
    // Guards log.lines: the waiting side adds lines while the script's answer, on another thread,
    // counts them.
    std::mutex lock;
    std::condition_variable said;
    FakeSpooler spooler;
    FakeSystem fake;
    System sys = fake;
    sys.now = [t] { return *t += std::chrono::seconds(4); };
    auto heard = [&] { return std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) {
                           return contains(l, "仍在等列印服務");
                       }) >= 2; };
    // Wraps the log so that each line is added under the lock and wakes the script's answer, which
    // may have been waiting for it.
    LogFn logged = [&](const std::string& m, LogTag tag) {
        std::lock_guard hold(lock);
        log.fn()(m, tag);
        said.notify_all();
    };
    // Set after sys was copied from fake and still used by sys, so the copy shares its runner with
    // the original. The 20 s are real time and end the wait if the lines do not come, so the test
    // fails and does not hang.
    fake.answer_ps([&](const std::string& script) {
        std::unique_lock hold(lock);
        said.wait_for(hold, std::chrono::seconds(20), heard);
        return spooler.answer()(script);
    });
    EXPECT_TRUE(start_spooler(sys, logged));
    ASSERT_GE(log.lines.size(), 3u);
    // Elapsed time moves in steps of 4 s and cannot be exactly 10, so the line names the
    // ten-second mark that was passed, not the reading.
    EXPECT_EQ(log.lines[0], "dim|" + IDSP + "仍在等列印服務啟動… 已 10 秒");
    EXPECT_EQ(log.lines[1], "dim|" + IDSP + "仍在等列印服務啟動… 已 20 秒");
    EXPECT_EQ(log.lines.back(), "ok|" + IDSP + "✔ 列印服務已啟動");
}

// The work between stop and start sees the spooler stopped, with the record of the repair
// on disk, and the run still waiting for its go.
TEST(StopAndStartSpooler, OneRunDoesTheWorkBetweenStopAndStart) {
    FakeSpooler spooler;
    spooler.dependents = "DEPENDENT=BrStMon\tBrother 狀態監視器\r\n";
    spooler.started = "STARTED=BrStMon\r\n";
    FakeSystem sys(spooler.answer());
    LogLines log;
    const fs::path stopped = sys.backup_dir() / STOPPED_FILE, go = sys.backup_dir() / GO_FILE;
    // A go file from an earlier run would let the script start the spooler before the work is
    // done, so it has to be removed before this run begins.
    std::ofstream(go) << "left by a killed run";
    bool seen_stopped = false;
    EXPECT_TRUE(stop_and_start_spooler(sys, log.fn(), false, [&] {
        // Read from inside the work: the script has reported its stop, has no go yet, and the
        // record already names the dependent. A kill at this moment would therefore leave enough
        // on disk to finish the repair.
        seen_stopped = fs::exists(stopped) && !fs::exists(go) && read_in_progress(sys.backup_dir()) &&
                       read_in_progress(sys.backup_dir())->dependents.size() == 1;
        log.fn()("work", LogTag::dim);
    }));
    EXPECT_TRUE(seen_stopped);
    EXPECT_EQ(sys.scripts(), std::vector<std::string>{stop_start_spooler_script(STOP_POLLS, path_u8(stopped), path_u8(go))});
    EXPECT_EQ(sys.ps_timeouts(), std::vector<int>{270});
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "dim|" + IDSP + "列印服務：已停止",
                             "dim|work",
                             "ok|" + IDSP + "✔ 列印服務已啟動",
                             "ok|" + IDSP + "✔ 跟著停下的「Brother 狀態監視器」也重新啟動了",
                         }));
    EXPECT_FALSE(read_in_progress(sys.backup_dir()));
    EXPECT_FALSE(fs::exists(stopped) || fs::exists(go)) << "the hand-shake files go with the run";
}

// Whatever becomes of the run, the log tells the same story as separate stop and start
// runs, and the spooler is started.
TEST(StopAndStartSpooler, ARunThatFailsItsPartIsMadeUpForFromHere) {
    struct Case {
        const char* why;
        std::function<RunResult(const std::string&)> combined;
        std::vector<std::string> lines;
        std::vector<Cmd> cmds;
        std::vector<std::string> after;  // the scripts run after the stop-and-start one
    };
    const std::string stopped = "dim|" + IDSP + "列印服務：已停止";
    const std::string warn = "warn|" + IDSP + "列印服務停不下來，強制結束…";
    const std::string work = "dim|work";
    const std::string started = "ok|" + IDSP + "✔ 列印服務已啟動";
    const RunResult start_ok{0, "STATE=Running\r\n"};
    // Each row is a way for the combined run to end; after tells what had to be made up. A
    // separate start follows where the run did not report Running, and the status script is asked
    // where the stop had to be forced from here.
    const std::vector<Case> cases = {
        {"ended by force inside the run",
         [&](const std::string& script) {
             return testing::answer_stop_start(script, "STATE=StopPending\r\nFINAL=Stopped\r\n", start_ok);
         },
         {warn, stopped, work, started},
         {},
         {}},
        {"PowerShell could not start: nothing stopped, nothing killed",
         [](const std::string&) {
             return RunResult{1, "執行 PowerShell 失敗：找不到檔案", RunEnd::not_started};
         },
         {"dim|" + IDSP + "列印服務：執行 PowerShell 失敗：找不到檔案", work, started},
         {},
         {start_spooler_script({})}},
        {"the run ended before its start",
         [](const std::string& script) {
             return testing::answer_stop_start(script, "STATE=Stopped\r\nFINAL=Stopped\r\n",
                                               {1, "逾時（超過 270 秒沒有回應）", RunEnd::timed_out});
         },
         {stopped, work, started},
         {},
         {start_spooler_script({})}},
        {"the stop never reported: ended from here",
         [&](const std::string& script) {
             // Stuck in its stop until the tool has ended the spooler, then on to the start.
             const fs::path go = u8path(testing::script_literal(script, "$go"));
             // Waits up to 2000 times 10 ms, so 20 s, for the go file. When it comes the run
             // answers Running, and so no separate start script follows the kill.
             for (int i = 0; i < 2000 && !fs::exists(go); ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
             return start_ok;
         },
         {warn, stopped, work, started},
         {KILL_SPOOLER, KILL_ISOLATION},
         {SPOOLER_STATUS_PS}},
    };
    for (const Case& c : cases) {
        // A new System per row, since scripts, commands, kill records and the in-progress record
        // would otherwise carry over.
        FakeSystem sys;
        sys.answer_ps([&](const std::string& script) -> RunResult {
            if (testing::is_stop_start_script(script)) return c.combined(script);
            if (script == SPOOLER_STATUS_PS) return {0, "Stopped\r\n"};
            return start_ok;
        });
        // Each reading of the clock moves it on 30 s: the stop's limit passes within
        // moments, and every wait says once that it goes on.
        auto t = std::make_shared<Clock::time_point>(Clock::now());
        System quick = sys;
        quick.now = [t] { return *t += std::chrono::seconds(30); };
        LogLines log;
        EXPECT_TRUE(stop_and_start_spooler(quick, log.fn(), false, [&] { log.fn()("work", LogTag::dim); }))
            << c.why;
        std::vector<std::string> lines;
        // Waiting lines come in numbers that depend on the threads, so they are left out before
        // the comparison.
        for (const std::string& l : log.lines)
            if (!contains(l, "仍在等列印服務")) lines.push_back(l);
        EXPECT_EQ(lines, c.lines) << c.why;
        EXPECT_EQ(sys.cmds(), c.cmds) << c.why;
        std::vector<std::string> scripts = sys.scripts();
        ASSERT_FALSE(scripts.empty());
        EXPECT_TRUE(testing::is_stop_start_script(scripts.front())) << c.why;
        // Skips the combined script itself and compares the rest. The kill record below must exist
        // exactly in the rows whose log begins with the forced-end warning, whether the script or
        // the tool did the kill.
        EXPECT_EQ(std::vector<std::string>(scripts.begin() + 1, scripts.end()), c.after) << c.why;
        EXPECT_EQ(spooler_kills(sys.records_dir()).size(), c.lines.front() == warn ? 1u : 0u) << c.why;
        EXPECT_FALSE(read_in_progress(sys.backup_dir())) << c.why;
    }
}

TEST(StopAndStartSpooler, FailedWorkStillStartsTheSpooler) {
    FakeSpooler spooler;
    FakeSystem sys(spooler.answer());
    LogLines log;
    // The exception still reaches the caller, but only after the start has been made, so a failed
    // move of files does not leave the PC without printing.
    EXPECT_THROW(stop_and_start_spooler(sys, log.fn(), false, [] { throw std::runtime_error("disk gone"); }),
                 std::runtime_error);
    EXPECT_EQ(log.lines.back(), "ok|" + IDSP + "✔ 列印服務已啟動");
    EXPECT_FALSE(read_in_progress(sys.backup_dir()));
}

// The stop-and-start run that the tool gave up on (it never reported, and the start came
// from here) goes on after the call has returned, on a System of its own: it may end after
// the caller's System is gone.
TEST(StopAndStartSpooler, ARunThatOutlivesItsCallKeepsItsOwnSystem) {
    // Held by shared_ptr because run_ps must be copyable and a promise is not, and because the
    // lambda can outlive the block below.
    auto release = std::make_shared<std::promise<void>>();
    const std::shared_future<void> released = release->get_future().share();
    auto finished = std::make_shared<std::promise<std::string>>();
    std::future<std::string> late = finished->get_future();
    {
        // This block ends the lives of fake and sys while the run is still blocked, which is the
        // situation under test.
        FakeSystem fake;
        System sys = fake;
        // started is captured by value, so it lives inside the runner itself. If the run kept only
        // a reference to the caller's System, the late read would reach into a destroyed object.
        sys.run_ps = [released, finished, started = std::string("STATE=Running\r\n")](const std::string& script,
                                                                                      int) -> RunResult {
            if (script == SPOOLER_STATUS_PS) return {0, "Stopped\r\n"};
            if (!testing::is_stop_start_script(script)) return {0, started};
            released.wait();
            finished->set_value(started);  // the runner's own state, read late
            return {0, started};
        };
        // Each reading of the clock moves it on 30 s: the waits for the run give up at once.
        auto t = std::make_shared<Clock::time_point>(Clock::now());
        sys.now = [t] { return *t += std::chrono::seconds(30); };
        EXPECT_TRUE(stop_and_start_spooler(sys, discard_log, false, [] {}));
    }
    // Only now, with the caller's System gone, may the run go on. get() then waits until it has
    // read its state.
    release->set_value();
    EXPECT_EQ(late.get(), "STATE=Running\r\n");
}

// No hand-shake without a folder to write it in: stop and start run one after the other.
TEST(StopAndStartSpooler, AnUnwritableBackupFolderMeansSeparateRuns) {
    FakeSpooler spooler;
    FakeSystem sys(spooler.answer());
    // A regular file where a folder is needed makes creating the path fail, whatever rights the
    // test runs with.
    const fs::path blocked = sys.appdata() / "blocked";
    std::ofstream(blocked) << "a file, not a folder";
    System at_blocked = sys;
    at_blocked.backup_dir = blocked / "Corvelin" / "backups";
    LogLines log;
    EXPECT_TRUE(stop_and_start_spooler(at_blocked, log.fn(), true, [&] { log.fn()("work", LogTag::dim); }));
    EXPECT_EQ(sys.scripts(), (std::vector<std::string>{stop_spooler_script(HUNG_STOP_POLLS), start_spooler_script({})}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"dim|" + IDSP + "列印服務：已停止", "dim|work",
                                                   "ok|" + IDSP + "✔ 列印服務已啟動"}));
}

TEST(InterruptedRepair, TheStopLeavesARecordThatOnlyARunningSpoolerRemoves) {
    FakeSpooler spooler;
    // The first start fails on purpose, so the record is still there when the repair is finished
    // later.
    spooler.start_state = "Stopped";
    spooler.dependents = "DEPENDENT=BrStMon\tBrother 狀態監視器\r\n";
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_FALSE(finish_interrupted_repair(sys, log.fn())) << "nothing to finish";
    EXPECT_TRUE(log.lines.empty());

    stop_spooler(sys, log.fn());
    const fs::path folder = sys.backup_dir();
    ASSERT_TRUE(fs::exists(folder / IN_PROGRESS_FILE));
    EXPECT_EQ(read_in_progress(sys.backup_dir())->dependents,
              (std::vector<DependentService>{{"BrStMon", "Brother 狀態監視器"}}));
    EXPECT_FALSE(start_spooler(sys, log.fn()));
    EXPECT_TRUE(fs::exists(folder / IN_PROGRESS_FILE)) << "the spooler is still down";

    // The next start of the tool finishes the job, dependents included.
    spooler.start_state = "Running";
    log.lines.clear();
    EXPECT_TRUE(finish_interrupted_repair(sys, log.fn()));
    // BrStMon was stopped in the earlier call and has not come back, so it must be in the start
    // script again; a failed start does not use the list up.
    EXPECT_EQ(sys.scripts().back(), start_spooler_script({"BrStMon"}));
    EXPECT_EQ(log.lines.front(), "cmd|▶ 完成上次被中斷的修復：啟動列印服務");
    EXPECT_EQ(log.lines[1], "ok|" + IDSP + "✔ 列印服務已啟動");
    EXPECT_FALSE(fs::exists(folder / IN_PROGRESS_FILE));
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_NE(e.path().extension(), ".json") << "the marks are never taken for backups";
}

// A kill during a hung stop leaves the spooler stuck stopping: the next start of the tool
// ends it as the repair would have, then starts it.
TEST(InterruptedRepair, ASpoolerLeftStuckStoppingIsEndedThenStarted) {
    FakeSpooler spooler;
    spooler.status = "StopPending";
    // The second callback answers commands. Only the taskkill for spoolsv.exe turns StopPending
    // into Stopped, so the status changes through the kill and not by itself.
    FakeSystem sys(spooler.answer(), [&](const Cmd& args) {
        if (args == KILL_SPOOLER) spooler.status = "Stopped";
        return RunResult{0, ""};
    });
    // Written by hand in place of the run that was killed; it names no dependents, so the start
    // script is the plain one.
    ASSERT_TRUE(write_in_progress({"2026-12-16 06:00:00", {}, ""}, sys.backup_dir()).ok());
    LogLines log;
    EXPECT_TRUE(finish_interrupted_repair(sys, log.fn()));
    EXPECT_EQ(sys.cmds(), (std::vector<Cmd>{KILL_SPOOLER, KILL_ISOLATION}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"cmd|▶ 完成上次被中斷的修復：啟動列印服務",
                                                   "warn|" + IDSP + "列印服務卡在「停止中」，先強制結束它…",
                                                   "ok|" + IDSP + "✔ 列印服務已啟動"}));
    EXPECT_FALSE(read_in_progress(sys.backup_dir()));
    EXPECT_EQ(spooler_kills(sys.records_dir()).size(), 1u);
}

// What stands at a marker's place and is no marker (a folder, a huge or unreadable file)
// is named and set aside; it never stops the tool and is never read whole.
TEST(Markers, WhatIsNoMarkerIsNamedAndSetAside) {
    FakeSpooler spooler;
    spooler.status = "Stopped";
    FakeSystem sys(spooler.answer());
    const fs::path folder = sys.backup_dir();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "是一個資料夾"},
        {"a huge file", [](const fs::path& p) { std::ofstream(p) << std::string(MAX_MARKER_BYTES + 1, '{'); },
         "大到 " + std::to_string(MAX_MARKER_BYTES + 1) + " 位元組"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the set-aside name of the row before, so that its existence below is proof for
        // this row.
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.make(folder / IN_PROGRESS_FILE);
        LogLines log;
        // True although the record cannot be read: its being there is reason enough to start the
        // spooler, only the names of dependents are lost.
        EXPECT_TRUE(finish_interrupted_repair(sys, log.fn())) << "the spooler may be down all the same";
        ASSERT_GE(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[1], "warn|" + IDSP + "⚠ 備份資料夾裡的 repair-in-progress 不是本程式寫的記錄（" + c.said +
                                    "），已改名成 repair-in-progress.set-aside 放在一邊");
        EXPECT_TRUE(fs::exists(folder / "repair-in-progress.set-aside"));
        EXPECT_FALSE(fs::exists(folder / IN_PROGRESS_FILE));
        EXPECT_FALSE(finish_interrupted_repair(sys, log.fn())) << "once is enough";

        // The hand-shake files: a folder in their place is set aside before the stop.
        if (std::string(c.what) != "a folder") continue;
        c.make(folder / STOPPED_FILE);
        log.lines.clear();
        bool worked = false;
        EXPECT_TRUE(stop_and_start_spooler(sys, log.fn(), false, [&] { worked = true; }));
        EXPECT_TRUE(worked);
        EXPECT_EQ(log.lines.front(), "warn|" + IDSP +
                                         "⚠ 備份資料夾裡的 spooler-stopped 不是本程式寫的記錄（是一個資料夾），已改名成 "
                                         "spooler-stopped.set-aside 放在一邊");
    }
}

// A stop that Windows refuses leaves the spooler running: it holds its files, so nothing
// moves, the refusal is named as such, and no kill is noted that never happened.
TEST(StopAndStartSpooler, ARefusedStopMovesNothing) {
    FakeSpooler spooler;
    spooler.stop_state = "Running";
    spooler.final_state = "Running";
    // The field goes in front of the STATE= lines, which is where Stop-Service would print its
    // error. Running twice alone would count as a forced end that failed, as in the table for
    // stop_spooler; the denied text makes it a refusal.
    spooler.dependents = "Stop-Service : Service 'Print Spooler (Spooler)' cannot be stopped: Access is denied\r\n";
    FakeSystem sys(spooler.answer());
    LogLines log;
    bool worked = false;
    EXPECT_FALSE(stop_and_start_spooler(sys, log.fn(), false, [&] { worked = true; }));
    EXPECT_FALSE(worked);
    EXPECT_TRUE(spooler_kills(sys.records_dir()).empty());
    const std::string said = join(log.lines, "\n");
    EXPECT_TRUE(contains(said, "✘ Windows 拒絕停止列印服務：這個帳號沒有權限")) << said;
    EXPECT_TRUE(contains(said, "✘ 列印服務還在執行，佇列裡的檔案一個都沒有動")) << said;
    EXPECT_FALSE(contains(said, "強制結束")) << said;
}


// The kill record is the PC's: a check under another account (the person, after an IT
// administrator's repair) leaves the tool's own forced end out too; a record the account kept
// beside its backups before still counts.
TEST(KillRecord, IsKeptForThePCAndTheAccountsOlderRecordStillCounts) {
    FakeSystem sys;
    // 30 h and 2 h ago, so the order of the merged list is plain: the account's older entry comes
    // first, though it is written second.
    const Clock::time_point older = Clock::now() - std::chrono::hours(30);
    const Clock::time_point kill = Clock::now() - std::chrono::hours(2);
    note_spooler_kill(kill, sys.records_dir());
    EXPECT_TRUE(fs::is_regular_file(sys.records_dir() / KILLS_FILE));
    EXPECT_FALSE(fs::exists(sys.backup_dir() / KILLS_FILE));
    fs::create_directories(sys.backup_dir());
    std::ofstream(sys.backup_dir() / KILLS_FILE) << utc_text(older) << "\n";
    EXPECT_EQ(recorded_spooler_kills(sys), (std::vector<std::string>{utc_text(older), utc_text(kill)}));

    // The copy keeps records_dir and changes only backup_dir. The PC's kill is therefore still
    // found, and the first account's own entry is not.
    System another_account = sys;
    another_account.backup_dir = sys.appdata() / "another-account" / "Corvelin" / "backups";
    EXPECT_EQ(recorded_spooler_kills(another_account), std::vector<std::string>{utc_text(kill)});
}

}  // namespace
}  // namespace print_core
