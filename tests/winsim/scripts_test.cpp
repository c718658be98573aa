// The product's control and repair operations, through its real runner, change the
// simulated machine the way Windows would; scripts that are not the product's are refused.
#include <gtest/gtest.h>

#include "make_printer.h"

#include <fstream>
#include <thread>

#include "print_core/diagnosis/diagnosis.h"
#include "print_core/model/facts.h"
#include "print_core/platform/process.h"
#include "print_core/printers/settings.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/spooler/marks.h"
#include "print_core/spooler/service.h"
#include "print_core/system/runner.h"
#include "print_core/undo/undo.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"
#include "sim_fixture.h"
#include "spool.h"

namespace {

using print_core::contains;
using winsim_test::SimRootTest;

// Exercises the spooler, printer and repair operations one by one and compares what they return
// and log with the simulated machine, reread through machine(). Several tests first bend a loaded
// scenario with winsim::transact, for example to add printers with awkward names. Transcripts, one
// per script run and kept even for refused ones, let tests count how often PowerShell was started.
// The later tests repeat the exercise on a PC whose PowerShell is restricted to Constrained
// Language Mode.
const std::string EPSON = "EPSON L4160 Series";

// Polling sleeps pass at once: winsim answers synchronously.
class Scripts : public SimRootTest {
protected:
    Scripts() {
        sys.sleep = [](double) {};
    }
    // Message and tag are stored apart; logged() searches the message alone, so a text match says
    // nothing about severity.
    std::vector<std::pair<std::string, print_core::LogTag>> log_;
    print_core::LogFn log = [this](const std::string& m, print_core::LogTag t) { log_.emplace_back(m, t); };

    bool logged(const std::string& part) const {
        for (const auto& [m, t] : log_)
            if (contains(m, part)) return true;
        return false;
    }

    // Returns a reference into m, which must outlive it. A missing printer is recorded as a
    // failure and replaced by an empty one, so the caller can go on.
    const winsim::Printer& printer(const winsim::Machine& m, const std::string& name) {
        const winsim::Printer* p = winsim::find_printer(m, name);
        EXPECT_TRUE(p) << name;
        static winsim::Printer none;
        return p ? *p : none;
    }

    // Runs the snapshot script, which adds a transcript; tests that count transcripts have to
    // allow for it. A failed read is reported and gives empty facts instead of dereferencing
    // nothing.
    print_core::Facts facts() {
        auto read = print_core::read_state(sys, 30);
        EXPECT_TRUE(read.facts) << read.error;
        return read.facts ? *read.facts : print_core::Facts{};
    }

    // Counts from the spool folder itself, independently of what the product's snapshot reports.
    std::size_t spool_jobs() const { return winsim::list_spool(root_.spool_dir()).jobs.size(); }
};

TEST_F(Scripts, SpoolerStopsAndStarts) {
    init("healthy");
    EXPECT_EQ(print_core::spooler_status(sys), "Running");
    EXPECT_TRUE(print_core::stop_spooler(sys, log));
    EXPECT_EQ(machine().spooler.status, "Stopped");
    // A healthy service stops when asked, so the forced end must not have been used.
    EXPECT_FALSE(logged("強制結束"));
    EXPECT_TRUE(print_core::start_spooler(sys, log));
    EXPECT_EQ(machine().spooler.status, "Running");
}

TEST_F(Scripts, DisabledSpoolerDoesNotStartAndSaysWhy) {
    init("spooler_disabled");
    EXPECT_FALSE(print_core::start_spooler(sys, log));
    // The tool's own sentence, from PowerShell's error record (whose text is not passed on).
    EXPECT_TRUE(logged("Windows 不讓它啟動，它可能被設成「停用」"));
    // The error identifier is for the tool to recognise the cause, not for the user to read.
    EXPECT_FALSE(logged("CouldNotStartService"));
    EXPECT_EQ(machine().spooler.status, "Stopped");

    // The same start that was refused above succeeds within this repair, because the start type is
    // changed first.
    auto b = print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::spooler_auto}),
                                     facts(), log)
                 .backup;
    EXPECT_EQ(machine().spooler.start, "Automatic");
    EXPECT_EQ(machine().spooler.status, "Running");
    ASSERT_TRUE(b->path);  // the old start type was saved, and the undo puts it back
    EXPECT_TRUE(print_core::restore_latest(sys, log, sys.backup_dir));
    EXPECT_EQ(machine().spooler.start, "Disabled");
}

TEST_F(Scripts, HungSpoolerIsKilledAndTheQueueCleared) {
    const auto& r = init("hung_spooler");
    winsim::transact(r, [](winsim::Machine& m) {
        m.faults.stop_wait_secs = 0;
        return true;
    });
    // Empty facts tell the repair nothing about the spooler, so it has to discover the hang from
    // its own failed stop. The test for a known hang passes StopPending instead.
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::clear_queue}),
                            print_core::Facts{}, log);
    EXPECT_TRUE(logged("列印服務停不下來，強制結束")) << "Stop-Service left it StopPending";
    auto m = machine();
    EXPECT_EQ(m.spooler.status, "Running");
    // Ending the process also ends the hang; otherwise the facts read below would still carry the
    // printer error.
    EXPECT_TRUE(m.faults.hung.empty());
    EXPECT_EQ(winsim::list_spool(r.spool_dir()).files.size(), 0u);
    ASSERT_EQ(m.crashes.size(), 2u);  // the service control manager logged the forced end
    auto f = facts();
    EXPECT_EQ(f.printer_err, "");
    // The machine's log has two entries but the snapshot counts one: the scenario's own entry is
    // not counted as a spooler crash, the forced end is.
    EXPECT_EQ(f.crashes, 1);
    // The event carries its time in UTC, close to the kill the tool recorded.
    ASSERT_EQ(f.crash_events.size(), 1u);
    EXPECT_EQ(f.crash_events[0].local, f.crash_last);
    // The tool keeps its own record of the kill, so that the crash event it caused can be matched
    // to it by time.
    const auto kills = print_core::spooler_kills(sys.records_dir);
    ASSERT_EQ(kills.size(), 1u);
    const auto event_at = print_core::from_utc_text(f.crash_events[0].utc);
    ASSERT_TRUE(event_at) << f.crash_events[0].utc;
    // The difference is taken as an absolute value, so the event may be logged up to 5 seconds
    // before or after the recorded kill.
    EXPECT_LE(std::chrono::abs(*event_at - *print_core::from_utc_text(kills[0])), std::chrono::seconds(5));
}

TEST_F(Scripts, ClearQueueStartsTheDependentServicesItsStopTookDown) {
    init("stuck_queue");
    // Stopping the spooler also stops the services that depend on it, and starting it again does
    // not bring them back, so the repair has to remember which ones were running.
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::clear_queue}), facts(), log);
    auto m = machine();
    EXPECT_EQ(m.spooler.status, "Running");
    ASSERT_EQ(m.dependents.size(), 2u);
    EXPECT_EQ(m.dependents[0].status, "Running") << "the monitor was running before";
    EXPECT_EQ(m.dependents[1].status, "Stopped") << "Fax was not running, so it is not started";
    EXPECT_TRUE(logged("✔ 跟著停下的「Brother Status Monitor」也重新啟動了"));
    // A service that was already stopped must not be mentioned as restarted either.
    EXPECT_FALSE(logged("「Fax」"));
}

TEST_F(Scripts, AKnownHungSpoolerIsEndedAfterTheShortAttempt) {
    const auto& r = init("hung_spooler");
    winsim::transact(r, [](winsim::Machine& m) {
        m.faults.stop_wait_secs = 0;
        return true;
    });
    // Built by hand instead of read with facts(), whose snapshot would add a transcript and spoil
    // the count at the end.
    print_core::Facts hung;
    // StopPending tells the repair beforehand that the service is stuck in stopping.
    hung.spooler = print_core::Spooler{"StopPending", "Automatic"};
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::restart_spooler}), hung,
                            log);
    EXPECT_TRUE(logged("列印服務停不下來，強制結束"));
    EXPECT_EQ(machine().spooler.status, "Running");
    EXPECT_EQ(print_core::spooler_kills(sys.records_dir).size(), 1u)
        << "the tool notes its own kill beside the backups";
    // The marker for a running repair must be gone once the run is over.
    EXPECT_FALSE(std::filesystem::exists(sys.backup_dir / print_core::IN_PROGRESS_FILE));
    // One run per operation: the check's own snapshot aside, a stop and a start.
    EXPECT_EQ(transcript_count(), 2);
}

TEST_F(Scripts, ResumeTakesPrinterOnlineAndItsWaitingJobPrints) {
    init("paused_offline");
    // A job has to be waiting at the start, or the empty spool at the end would prove nothing.
    ASSERT_EQ(spool_jobs(), 1u);
    // Without further arguments the printer is set to neither paused nor offline.
    auto res = print_core::set_printer_state(sys, EPSON);
    EXPECT_TRUE(res.ok()) << res.detail;
    EXPECT_EQ(res.detail, "RV=0");
    auto m = machine();
    EXPECT_FALSE(printer(m, EPSON).paused);
    EXPECT_FALSE(printer(m, EPSON).work_offline);
    EXPECT_EQ(spool_jobs(), 0u);
}

TEST_F(Scripts, ResumeRefusedKeepsThePrinterPaused) {
    init("resume_denied");
    // Asks for not paused but offline. The resume is refused with return value 5, yet the offline
    // setting has been written by then, so a failed call can leave part of its work done.
    auto res = print_core::set_printer_state(sys, EPSON, false, true);
    EXPECT_FALSE(res.ok());
    EXPECT_EQ(res.detail, "RV=5");
    auto m = machine();
    EXPECT_TRUE(printer(m, EPSON).paused);
    EXPECT_TRUE(printer(m, EPSON).work_offline) << "WorkOffline is written before Resume";
}

TEST_F(Scripts, MissingPrinterFailsWithTheScriptsOwnThrow) {
    init("healthy");
    // Both calls finish, in this order, before the loop body first runs; the loop just inspects
    // their results.
    for (auto res : {print_core::set_printer_state(sys, "No Such Printer"),
                     print_core::set_default_printer(sys, "No Such Printer")}) {
        EXPECT_FALSE(res.ok());
        EXPECT_TRUE(contains(res.detail, "找不到這台印表機")) << res.detail;
        // The identifier line shows that the message arrived as a PowerShell error record and not
        // as ordinary output.
        EXPECT_TRUE(contains(res.detail, "FullyQualifiedErrorId")) << res.detail;
    }
    EXPECT_EQ(machine().registry.legacy_default, 1) << "the registry value is written before the throw";
}

TEST_F(Scripts, PrinterNamesArriveExactly) {
    const auto& r = init("healthy");
    // Covers the ways a name can break a quoted literal: straight and typographic quotes, a
    // subexpression, backticks, a separator, a line break, non-ASCII text and double quotes. The
    // byte escapes are the UTF-8 forms of the curly single quotes, which PowerShell treats like
    // straight ones.
    const std::vector<std::string> names = {"O'Neil's printer",
                                            "\xE2\x80\x98quoted\xE2\x80\x99",
                                            "mix'\xE2\x80\x99'",
                                            "$(Remove-Item C:\\ -Recurse)",
                                            "a`b`'c",
                                            "x; Stop-Computer; 'y",
                                            "first\nsecond",
                                            "印表機 三樓（彩色）",
                                            "\"double\" quotes"};
    winsim::transact(r, [&](winsim::Machine& m) {
        // Port and driver are the same for all of them, so the name is the one thing that can tell
        // them apart.
        for (const auto& n : names) m.printers.push_back(winsim_test::make_printer(n, "USB001", "D"));
        return true;
    });
    for (const auto& n : names) {
        auto res = print_core::set_printer_state(sys, n, true, false);
        EXPECT_TRUE(res.ok()) << n << ": " << res.detail;
        auto m = machine();
        // Counting over the whole machine catches a name that hit its own printer and another one
        // as well.
        int paused = 0;
        for (const auto& p : m.printers) paused += p.paused;
        EXPECT_TRUE(printer(m, n).paused) << n;
        EXPECT_EQ(paused, 1) << n << " paused another printer too";
        // Resumes the printer so that the next name starts with none paused; otherwise the second
        // round would already count 2.
        print_core::set_printer_state(sys, n);
    }
}

TEST_F(Scripts, DefaultPrinterAndWindowsManagement) {
    init("pdf_default");
    // The last argument is the registry value to write; 1 turns off Windows' own management of the
    // default.
    auto res = print_core::set_default_printer(sys, EPSON, 1);
    EXPECT_TRUE(res.ok()) << res.detail;
    auto f = facts();
    EXPECT_EQ(f.legacy_default, 1);
    EXPECT_TRUE(f.printers[0].default_);
    EXPECT_EQ(print_core::device_name(f.device), EPSON);

    // -1 removes the registry value, and the empty name leaves the default printer alone. An undo
    // needs this when the value was absent before the repair.
    res = print_core::set_default_printer(sys, "", -1);
    EXPECT_TRUE(res.ok());
    EXPECT_FALSE(machine().registry.legacy_default);
    EXPECT_EQ(print_core::device_name(machine().registry.device), EPSON)
        << "an empty name touches no printer";
}

TEST_F(Scripts, TestPageWaitsOnAPausedPrinterAndPrintsOnAReadyOne) {
    init("resume_denied");
    auto b = print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::test_page}),
                                     facts(), log, nullptr, EPSON)
                 .backup;
    EXPECT_TRUE(logged("已送出測試頁"));
    auto f = facts();
    // The printer is paused, so the page stays in the queue, where the snapshot can see it.
    ASSERT_EQ(f.jobs.size(), 1u);
    EXPECT_EQ(f.jobs[0].doc, "Test Page");

    init("pdf_default");  // Windows manages the default: the printer used last becomes it
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::test_page}), facts(), log,
                            nullptr, EPSON);
    // This printer is ready, so the page is printed and leaves no job behind.
    EXPECT_EQ(spool_jobs(), 0u);
    EXPECT_EQ(print_core::device_name(machine().registry.device), EPSON);
}

TEST_F(Scripts, RemovePrinterMatchesTheNameExactlyAndTakesItsDriverWhenFree) {
    const auto& r = init("healthy");
    winsim::transact(r, [](winsim::Machine& m) {
        // Read as a pattern, "Lab*" would also match "Lab 2". The two share a driver, so removing
        // the first must leave that driver in place.
        m.printers.push_back(winsim_test::make_printer("Lab*", "USB002", "Shared Driver"));
        m.printers.push_back(winsim_test::make_printer("Lab 2", "USB003", "Shared Driver"));
        // Read as a pattern, "[Lab] 3" means one letter out of L, a and b followed by " 3", which
        // does not match the printer's own name. Its driver has no other user and can go with it.
        m.printers.push_back(winsim_test::make_printer("[Lab] 3", "USB004", "Own Driver"));
        m.drivers.push_back("Shared Driver");
        m.drivers.push_back("Own Driver");
        return true;
    });
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::remove_printer}), facts(),
                            log, nullptr, "Lab*");
    auto m = machine();
    EXPECT_FALSE(winsim::find_printer(m, "Lab*"));
    EXPECT_TRUE(winsim::find_printer(m, "Lab 2")) << "a wildcard name must not match other printers";
    EXPECT_TRUE(logged("還有別台在用")) << "DRV=inuse";

    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::remove_printer}), facts(),
                            log, nullptr, "[Lab] 3");
    m = machine();
    EXPECT_FALSE(winsim::find_printer(m, "[Lab] 3"));
    EXPECT_EQ(std::count(m.drivers.begin(), m.drivers.end(), "Own Driver"), 0) << "DRV=removed";

    // Clears the earlier runs' lines, so the failure found below belongs to the missing printer.
    log_.clear();
    print_core::run_repairs(sys, print_core::find_repairs({print_core::RepairId::remove_printer}), facts(),
                            log, nullptr, "Gone Already");
    EXPECT_TRUE(logged("移除失敗")) << "a missing printer is an error, not a silent no-op";
}

TEST_F(Scripts, ScriptOneCharacterAwayIsRefusedAndChangesNothing) {
    const auto& r = init("paused_offline");
    std::string bad = print_core::set_printer_state_script(EPSON, false, false);
    // PowerShell ignores case in method names, so the altered script would mean the same to
    // Windows. Its refusal shows that the simulator compares the text exactly. If the word were no
    // longer in the script, replace would throw and the test would fail.
    bad.replace(bad.find("Resume"), 6, "resume");
    auto before = winsim::machine_to_json(machine());
    auto out = print_core::run_ps(sys, bad, 30);
    EXPECT_EQ(out.code, 1);
    EXPECT_TRUE(contains(out.out, "not one the tool sends")) << out.out;
    EXPECT_TRUE(contains(out.out, "FullyQualifiedErrorId : WinsimUnknownScript")) << out.out;
    auto after = winsim::machine_to_json(machine());
    // The transcript counter moves on even for a refused script, so it is left out on both sides
    // before the rest is compared.
    after.erase("next_transcript");
    before.erase("next_transcript");
    EXPECT_EQ(after, before);
    EXPECT_EQ(transcript_count(), 1) << "refused scripts are kept too";
    (void)r;
}

TEST_F(Scripts, ArgumentListAndPreambleAreChecked) {
    const auto& r = init("healthy");
    const std::string ps = print_core::path_u8(r.powershell());
    // The accepted form: the product's preamble followed by one of its own commands. The bad cases
    // reuse it, so their fault lies in the arguments or in the lack of the preamble.
    const std::string good = print_core::PS_PREAMBLE + "(Get-Service Spooler).Status";
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    const std::vector<Case> bad = {
        {{ps, "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", good}, "no -NoProfile"},
        {{ps, "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Unrestricted", "-Command", good},
         "policy"},
        {{ps, "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", good, "extra"},
         "extra"},
        {{ps, "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
          "(Get-Service Spooler).Status"},
         "no preamble"},
    };
    for (const auto& c : bad) {
        // Starts the process directly, because the product's runner builds the argument list
        // itself and could not produce these variants.
        auto o = print_core::platform::run_process(c.args, 30);
        EXPECT_EQ(o.exit_code, 1) << c.why;
        EXPECT_TRUE(contains(o.err, "winsim:")) << c.why;
    }
    // The counterpart to the refusals: with the full argument list and the preamble the same
    // command is accepted.
    auto o = print_core::platform::run_process(
        {ps, "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", good}, 30);
    EXPECT_EQ(o.exit_code, 0);
    // The preamble prints the language mode before the command's own output, and lines end in CR
    // LF as on Windows.
    EXPECT_EQ(o.out, "LANGUAGE_MODE=FullLanguage\r\nRunning\r\n");
}

TEST_F(Scripts, ParallelRunsKeepTheMachineWhole) {
    init("healthy");
    constexpr int THREADS = 6, EACH = 4;
    std::vector<std::thread> threads;
    // The threads just count their failures; the expectation is made once, after they have all
    // been joined.
    std::atomic<int> failures{0};
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) {
                // Neighbouring threads start with opposite values: thread 0 pauses, resumes,
                // pauses, resumes, while thread 1 does the reverse. The final state depends on
                // timing and is therefore not checked.
                bool pause = (t + i) % 2 == 0;
                auto res = print_core::set_printer_state(sys, EPSON, pause, false);
                if (!res.ok()) ++failures;
                if (print_core::spooler_status(sys) != "Running") ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    auto m = machine();  // parses: never a torn file
    // Each round runs two scripts, so 6 threads with 4 rounds make 48. Numbering starts at 1,
    // which leaves 49 as the next number; a lost update would leave it lower.
    EXPECT_EQ(m.next_transcript, 1 + THREADS * EACH * 2);
    EXPECT_EQ(transcript_count(), THREADS * EACH * 2) << "every script kept under its own number";
}

}  // namespace

namespace {

// Every script the tool sends, through its real runner, on a PC in Constrained Language
// Mode: none meets what the mode refuses (winsim answers those with PowerShell's error
// records), and each says the mode first.
TEST_F(Scripts, EveryScriptRunsOnAConstrainedLanguagePc) {
    const auto& r = init("constrained_language");
    const std::string folder = (r.root / "handshake").string();
    std::filesystem::create_directories(folder);
    const std::string go = folder + "/go";
    std::ofstream(go) << "";  // the stop-and-start script goes on at once
    // The scripts run in this order on one machine, so each meets the state the previous one left:
    // stop comes before start, and the Fax printer goes before its driver. The two stop-and-start
    // runs use different marker files, so the second does not find the first one's.
    const std::vector<std::pair<std::string, std::string>> scripts = {
        {"snapshot", print_core::GATHER_PS},
        {"spooler status", print_core::SPOOLER_STATUS_PS},
        {"stop", print_core::stop_spooler_script(print_core::STOP_POLLS)},
        {"start", print_core::start_spooler_script({"BrotherStatusMonitor"})},
        {"stop and start", print_core::stop_start_spooler_script(print_core::STOP_POLLS, folder + "/stopped", go)},
        {"stop and start, naming the printers",
         print_core::stop_start_spooler_script(print_core::STOP_POLLS, folder + "/stopped2", go, true)},
        {"set start type", print_core::set_start_type_script("Automatic")},
        {"resume", print_core::set_printer_state_script(EPSON, false, false)},
        {"default", print_core::set_default_printer_script(EPSON, 0)},
        {"test page", print_core::test_page_script("Microsoft Print to PDF")},
        {"remove printer", print_core::remove_printer_script("Fax")},
        {"remove driver", print_core::remove_driver_script("Microsoft Shared Fax Driver")},
    };
    for (const auto& [what, script] : scripts) {
        const print_core::PsRun ran = print_core::run_ps_in_mode(sys, script, 60);
        const print_core::RunResult& run = ran.result;
        EXPECT_EQ(ran.language_mode, "ConstrainedLanguage") << what;
        // The phrase comes from PowerShell's refusal message, so finding it would mean that a
        // script used something the mode forbids.
        EXPECT_FALSE(contains(run.out, "language mode")) << what << ":\n" << run.out;
        EXPECT_EQ(run.code, 0) << what << ":\n" << run.out;
    }
    // The list stops the spooler several times; it must be running again at the end.
    EXPECT_EQ(machine().spooler.status, "Running");
}

// The snapshot needs FullLanguage: on a restricted PC it reads nothing, and the tool says
// why instead of judging an empty printer list or a queue it never saw.
TEST_F(Scripts, ConstrainedLanguageSnapshotIsARestrictedReadNotAnEmptyPc) {
    init("constrained_language");
    const auto read = print_core::read_state(sys, 30);
    EXPECT_FALSE(read.facts);
    // The separate failure kind lets callers tell a policy restriction from a time-out or another
    // failed read.
    EXPECT_EQ(read.failure, print_core::ReadFailure::restricted);
    EXPECT_EQ(read.language_mode, "ConstrainedLanguage");
    EXPECT_TRUE(contains(read.error, "PowerShell 被管理原則限制了（ConstrainedLanguage）")) << read.error;
    // gather returns Facts even when the snapshot could not be read, and carries the failure
    // inside them.
    const print_core::Facts f = print_core::gather(sys);
    EXPECT_EQ(f.language_mode, "ConstrainedLanguage");
    EXPECT_EQ(f.read_fail, print_core::ReadFailure::restricted);
    // No repair may be proposed from facts that were never read.
    EXPECT_TRUE(print_core::evaluate(f).plan.empty());
}

// A script that does use what the mode refuses fails as PowerShell would, and changes nothing.
TEST_F(Scripts, ConstrainedLanguageRefusesWhatTheModeRefuses) {
    init("constrained_language");
    // Calling Refresh on a service object is a method call on a type outside the core ones, which
    // Constrained Language Mode does not allow.
    const std::string old_stop = "$s = Get-Service Spooler -ErrorAction Stop\n$s.Refresh()";
    const print_core::RunResult run = print_core::run_ps(sys, old_stop, 30);
    EXPECT_EQ(run.code, 1);
    // The script is not one the tool sends either, but the answer expected here is the mode's own
    // error and not the simulator's refusal of an unknown script.
    EXPECT_TRUE(contains(run.out, "Cannot invoke method. Method invocation is supported only on core types in this "
                                  "language mode."))
        << run.out;
}

}  // namespace
