// ping, taskkill and the shell opener as the product starts them, and `winsim serve`.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <fstream>
#include <thread>

#include "print_core/platform/net.h"
#include "print_core/platform/shell.h"
#include "print_core/system/runner.h"
#include "print_core/util/text.h"
#include "sim_fixture.h"

namespace {

using print_core::contains;
using winsim_test::SimRootTest;

// Sends two echo requests per row and compares exit code, reply line and received count. The wait
// given with -w decides between an answer and a timeout: a host at 300 ms answers within 1000 ms
// and gives code 0, one at 1500 ms does not and gives code 1.
TEST_F(SimRootTest, PingAnswersFromTheHostTable) {
    const auto& r = init("healthy");
    winsim::transact(r, [](winsim::Machine& m) {
        m.hosts["127.0.0.41"] = winsim::Host{"slow", 300};
        m.hosts["127.0.0.42"] = winsim::Host{"slow", 1500};  // slower than the 1000 ms wait
        m.hosts["127.0.0.43"] = winsim::Host{"down", 0};
        return true;
    });
    struct Case {
        const char* address;
        const char* wait;  // the tool's own 1000 ms where it matters; shorter where only the answer counts
        int code;
        const char* line;
        int replies;
    };
    const std::vector<Case> cases = {
        {"127.0.0.20", "1000", 0, "Reply from 127.0.0.20: bytes=32 time<1ms TTL=128\r\n", 2},
        {"127.0.0.41", "1000", 0, "Reply from 127.0.0.41: bytes=32 time=300ms TTL=128\r\n", 2},
        {"127.0.0.42", "1000", 1, "Request timed out.\r\n", 0},  // slower than the wait
        {"127.0.0.43", "100", 1, "Request timed out.\r\n", 0},
        {"127.0.0.99", "100", 1, "Request timed out.\r\n", 0},  // not in the table: nobody there
    };
    for (const auto& c : cases) {
        auto res = print_core::run_cmd(sys, {"ping", "-n", "2", "-w", c.wait, c.address}, 12);
        EXPECT_EQ(res.code, c.code) << c.address;
        EXPECT_TRUE(contains(res.out, c.line)) << res.out;
        EXPECT_TRUE(contains(res.out, "Packets: Sent = 2, Received = " + std::to_string(c.replies)))
            << res.out;
        // TTL= must appear exactly when a reply came back, so a timeout may not mention it
        // anywhere. The search runs on an upper-case copy, which makes the letter case of the
        // output irrelevant.
        EXPECT_EQ(contains(print_core::ascii_upper(res.out), "TTL="), c.replies > 0) << c.address;
    }
    // An unknown name, a bad option and a silent host all end with code 1, so the message is
    // checked as well to tell them apart.
    auto res = print_core::run_cmd(sys, {"ping", "-n", "2", "-w", "1000", "printer.example"}, 12);
    EXPECT_EQ(res.code, 1);
    EXPECT_TRUE(contains(res.out, "could not find host printer.example")) << res.out;
    res = print_core::run_cmd(sys, {"ping", "-x", "127.0.0.20"}, 12);
    EXPECT_EQ(res.code, 1);
    EXPECT_TRUE(contains(res.out, "Bad option -x.")) << res.out;
}

// The order of the commands matters, as each acts on the machine the previous one left: without /F
// the spooler stays Running, with /F it becomes Stopped, and only then does a second /F find no
// process.
TEST_F(SimRootTest, TaskkillEndsTheSpoolerOnlyWhenItRuns) {
    init("healthy");
    auto iso = print_core::run_cmd(sys, {"taskkill", "/F", "/IM", "PrintIsolationHost.exe"}, 20);
    EXPECT_EQ(iso.code, 0);
    EXPECT_TRUE(contains(iso.out, "SUCCESS: The process \"PrintIsolationHost.exe\" with PID")) << iso.out;
    auto soft = print_core::run_cmd(sys, {"taskkill", "/IM", "spoolsv.exe"}, 20);
    EXPECT_EQ(soft.code, 1) << "a service process ends only by force";
    EXPECT_EQ(machine().spooler.status, "Running");

    auto kill = print_core::run_cmd(sys, {"taskkill", "/F", "/IM", "spoolsv.exe"}, 20);
    EXPECT_EQ(kill.code, 0) << kill.out;
    EXPECT_EQ(machine().spooler.status, "Stopped");
    EXPECT_EQ(machine().crashes.size(), 2u);
    // Code 128 stands for a process that was not found, unlike the 1 given for a refused end or a
    // bad option.
    auto again = print_core::run_cmd(sys, {"taskkill", "/F", "/IM", "spoolsv.exe"}, 20);
    EXPECT_EQ(again.code, 128);
    EXPECT_TRUE(contains(again.out, "ERROR: The process \"spoolsv.exe\" not found.")) << again.out;
    auto bad = print_core::run_cmd(sys, {"taskkill", "/X"}, 20);
    EXPECT_EQ(bad.code, 1);
}

// The machine is read between the two calls, so the last history entry is the one from the
// settings page. A scheme the simulated PC does not know must come back as a failed result.
TEST_F(SimRootTest, ShellOpenerRecordsTheSettingsPage) {
    init("healthy");
    EXPECT_TRUE(print_core::platform::shell_open("ms-settings:printers").ok());
    auto m = machine();
    EXPECT_TRUE(contains(m.history.back(), "shell open ms-settings:printers"));
    EXPECT_FALSE(print_core::platform::shell_open("no-such-scheme:x").ok());
}

// Starts `winsim serve ROOT` with its output in a file; returns the child's pid.
pid_t start_serve(const winsim::SimRoot& r, const std::filesystem::path& out) {
    pid_t pid = ::fork();
    // The child leaves through _exit if execl returns, so it neither runs the test program's exit
    // handlers nor flushes its copied buffers. The 127 then shows up as the exit status in the
    // parent's waitpid.
    if (pid == 0) {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execl(WINSIM_EXE, WINSIM_EXE, "serve", r.root.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The parent gets the child's pid, or -1 if fork failed. The caller has to check it, end the
    // child and wait for it.
    return pid;
}

// Polls until the port's state equals want, so the same loop waits for a listener to appear or to
// go. The argument seconds sets the number of tries, ten for each: 5 gives 50 tries, about 5 s
// when connects return at once and longer when they use up their 0.5 s.
bool connects_within(const std::string& address, int port, bool want, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (print_core::net::tcp_connects(address, port, 0.5) == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST_F(SimRootTest, ServeListensForPrintersThatAreOnAndStopsOnSigterm) {
    const auto& r = init("network_up");
    // The port has to be closed before serve starts, otherwise some other listener could satisfy
    // the check that it opens.
    ASSERT_FALSE(print_core::net::tcp_connects("127.0.0.22", 9100, 0.5));
    auto log = r.root / "serve.log";
    pid_t pid = start_serve(r, log);
    // Stops the test if fork failed: kill with a pid of -1 would signal every process this user
    // may signal. The checks from here to waitpid are EXPECT, so a failure among them still
    // reaches the kill.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(connects_within("127.0.0.22", 9100, true, 5)) << "the print port opens";

    // The person at the printer switches it off: the listener goes.
    winsim::transact(r, [](winsim::Machine& m) {
        // The change is made from this process while serve runs in another, so the port closes
        // only if serve notices a change to the machine after it started.
        m.hosts["127.0.0.22"].state = "down";
        return true;
    });
    EXPECT_TRUE(connects_within("127.0.0.22", 9100, false, 5)) << "the print port closes";

    ::kill(pid, SIGTERM);
    int status = 0;
    // Blocks until the child has ended, which also means its log is complete when it is read
    // below.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // True only for an ordinary exit. A process that SIGTERM ended by default would count as
    // signalled, so this shows serve handled the signal and left by itself.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(contains(text, "listening on 127.0.0.22:9100")) << text;
    EXPECT_TRUE(contains(text, "serve: stopped")) << text;
}

}  // namespace
