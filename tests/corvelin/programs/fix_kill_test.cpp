// The one-click repair killed at random moments on a stuck queue (the console closed, Task
// Manager, a reboot prompt): whatever the moment, one later start of the tool leaves the
// spooler running. POSIX only (fork, process groups).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "root.h"
#include "scenario.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 60;

// Starts the tool in a process group of its own (so that the kill takes the PowerShell it
// runs along, as closing its console would), with the simulated PC as its Windows.
pid_t start_tool(const fs::path& root, const fs::path& appdata, const std::vector<const char*>& flags) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        setenv("SystemRoot", root.c_str(), 1);
        setenv("APPDATA", appdata.c_str(), 1);
        int devnull = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) dup2(devnull, fd);
        std::vector<char*> argv = {const_cast<char*>(CORVELIN_EXE)};
        for (const char* f : flags) argv.push_back(const_cast<char*>(f));
        argv.push_back(nullptr);
        execv(CORVELIN_EXE, argv.data());
        _exit(127);
    }
    setpgid(pid, pid);  // also here, so the group exists before any kill
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Looks every 200 us until `seen` says yes (true) or the tool has ended (false; then
// `status` holds how it ended).
bool watch_until(pid_t pid, const std::function<bool()>& seen, int& status) {
    for (;;) {
        if (seen()) return true;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// A stuck queue on the USB printer alone: no network printer to probe, so a run takes
// well under a second and the rounds stay quick.
winsim::SimRoot lay_out(const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    winsim::SimRoot r = winsim::init_root(dir, "stuck_queue", WINSIM_EXE);
    winsim::transact(r, [](winsim::Machine& m) {
        std::erase_if(m.printers, [](const winsim::Printer& p) { return print_core::starts_with(p.port, "IP_"); });
        m.hosts.clear();
        return true;
    });
    return r;
}

TEST(FixKilled, OneLaterStartLeavesTheSpoolerRunningWhateverTheMoment) {
    const fs::path dir = print_core::make_temp_dir("corvelin-fix-kill-");
    const fs::path appdata = dir / "appdata";

    // The in-progress record is there from just before the spooler stops until it runs again.
    const fs::path record = appdata / "Corvelin" / "backups" / "repair-in-progress";
    auto has_record = [&] { return fs::exists(record); };
    auto lacks_record = [&] { return !fs::exists(record); };

    // One whole run first: how long the run takes here, and how long the record stays, are
    // the ranges of the kill moments.
    winsim::SimRoot r = lay_out(dir / "pc");
    pid_t first = start_tool(r.root, appdata, {"--fix", "--yes", "--no-elevate"});
    const auto t0 = Clock::now();
    int status = 0;
    Clock::time_point record_from{}, record_to{};
    if (watch_until(first, has_record, status)) {
        record_from = Clock::now();
        if (watch_until(first, lacks_record, status)) record_to = Clock::now();
        if (record_to != Clock::time_point{}) waitpid(first, &status, 0);
    }
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_NE(record_from, Clock::time_point{}) << "the repair never wrote its in-progress record";
    ASSERT_EQ(winsim::load_machine(r).spooler.status, "Running");
    const auto repair = std::chrono::duration_cast<std::chrono::microseconds>(
        (record_to == Clock::time_point{} ? Clock::now() : record_to) - record_from);

    // Even rounds kill at any moment of the run. Odd rounds kill while the repair is under
    // way, timed from the record's appearance: with the moment of the first kind alone, a
    // machine busier than during the whole run above rarely meets the short stopped spell.
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<long> anytime(0, whole.count());
    std::uniform_int_distribution<long> in_repair(0, repair.count());
    int left_stopped = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        r = lay_out(dir / "pc");
        pid_t pid = start_tool(r.root, appdata, {"--fix", "--yes", "--no-elevate"});
        ASSERT_GT(pid, 0);
        if (round % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(anytime(rng)));
        } else {
            watch_until(pid, has_record, status);
            std::this_thread::sleep_for(std::chrono::microseconds(in_repair(rng)));
        }
        killpg(pid, SIGKILL);
        wait_for(pid);
        if (winsim::load_machine(r).spooler.status != "Running") ++left_stopped;

        // The next start of the tool, for a mere check.
        wait_for(start_tool(r.root, appdata, {"--check"}));
        const winsim::Machine after = winsim::load_machine(r);
        EXPECT_EQ(after.spooler.status, "Running") << "round " << round;
        EXPECT_FALSE(fs::exists(record)) << "round " << round;
    }
    // The kills must have met the stopped spooler now and then, or the test shows nothing.
    std::printf("%d of %d kills left the spooler stopped\n", left_stopped, ROUNDS);
    EXPECT_GT(left_stopped, 0);
    print_core::remove_tree(dir);
}

// A kill while the stop hangs leaves the spooler stuck stopping (StopPending): the next
// start of the tool, for a mere check, ends it and starts it, every time.
TEST(FixKilled, AKillDuringAHungStopIsFinishedByTheNextStart) {
    const fs::path dir = print_core::make_temp_dir("corvelin-fix-kill-hung-");
    const fs::path appdata = dir / "appdata";
    const fs::path record = appdata / "Corvelin" / "backups" / "repair-in-progress";
    constexpr int HUNG_ROUNDS = 6;
    for (int round = 0; round < HUNG_ROUNDS; ++round) {
        winsim::SimRoot r = lay_out(dir / "pc");
        winsim::transact(r, [](winsim::Machine& m) {
            m.faults.stop_hangs = true;
            return true;
        });
        pid_t pid = start_tool(r.root, appdata, {"--fix", "--yes", "--no-elevate"});
        int status = 0;
        const bool hung = watch_until(
            pid, [&] { return winsim::load_machine(r).spooler.status == "StopPending"; }, status);
        ASSERT_TRUE(hung) << "round " << round << ": the stop never hung";
        killpg(pid, SIGKILL);
        wait_for(pid);
        ASSERT_EQ(winsim::load_machine(r).spooler.status, "StopPending") << "round " << round;

        wait_for(start_tool(r.root, appdata, {"--check"}));
        EXPECT_EQ(winsim::load_machine(r).spooler.status, "Running") << "round " << round;
        EXPECT_FALSE(fs::exists(record)) << "round " << round;
    }
    print_core::remove_tree(dir);
}

}  // namespace
