// run_process on Win32: real CreateProcessW runs of the helper program win_child.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "print_core/platform/env.h"
#include "print_core/platform/process.h"
#include "print_core/util/text.h"
#include "win_test_util.h"

namespace print_core::platform {
namespace {

using wintest::child_exe;

TEST(Win32Process, KeepsBothStreamsApartAndWhole) {
    const ProcessOutcome r = run_process({child_exe(), "both", "標準輸出 out\r\n", "錯誤 err"}, 30);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "標準輸出 out\r\n");
    EXPECT_EQ(r.err, "錯誤 err");
}

// Far more than a pipe holds, written to both streams in turn: a runner that read one
// stream to its end before the other would stall the child for ever.
TEST(Win32Process, ReadsBothPipesWhileTheChildRuns) {
    const long n = 3 * 1024 * 1024 + 17;
    const ProcessOutcome r = run_process({child_exe(), "flood", std::to_string(n)}, 60);
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, std::string(static_cast<std::size_t>(n), 'o'));
    EXPECT_EQ(r.err, std::string(static_cast<std::size_t>(n), 'e'));
}

TEST(Win32Process, ReturnsTheChildsExitCode) {
    for (int code : {0, 1, 3, 255, 70000}) {
        const ProcessOutcome r = run_process({child_exe(), "exit", std::to_string(code)}, 30);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_EQ(r.exit_code, code);
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(Win32Process, EndsAChildThatOutlivesItsTimeout) {
    wintest::TempDir dir("timeout");
    const std::string pidfile = dir.str("pid.txt");
    const ProcessOutcome r = run_process({child_exe(), "sleep", "120000", pidfile}, 1);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.timed_out);
    EXPECT_TRUE(r.out.empty());
    const DWORD pid = std::stoul(wintest::read_file(dir.path() / "pid.txt"));
    // Waited for before we returned: either gone already or ended.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h != nullptr) {
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "the child still runs";
        CloseHandle(h);
    }
}

struct BadStart {
    const char* why;
    std::vector<std::string> args;
};

TEST(Win32Process, ReportsAProgramThatCannotStart) {
    wintest::TempDir dir("badstart");
    std::filesystem::create_directories(dir.path() / "folder.exe");
    { std::ofstream(dir.path() / "text.exe") << "not a program"; }
    const std::vector<BadStart> cases = {
        {"no such program on the search path", {"corvelin_no_such_program", "x"}},
        {"no such file at a full path", {dir.str("missing.exe")}},
        {"a folder, not a file", {dir.str("folder.exe")}},
        {"a file that is no program", {dir.str("text.exe")}},
        {"an empty program name", {""}},
        {"no arguments at all", {}},
    };
    for (const auto& c : cases) {
        const ProcessOutcome r = run_process(c.args, 10);
        EXPECT_FALSE(r.started) << c.why;
        EXPECT_FALSE(r.error.empty()) << c.why;
        EXPECT_EQ(r.exit_code, 1) << c.why;
    }
}

// A bare name is found in %SystemRoot%\System32, then on PATH, never beside our own
// program: win_child.exe lies next to this test, and must not be picked up from there.
class Win32ProgramLookup : public ::testing::Test {
protected:
    wintest::EnvGuard root_guard_{"SystemRoot"};
    wintest::EnvGuard path_guard_{"PATH"};
    wintest::TempDir root_{"root"};
    wintest::TempDir bin_{"bin"};

    void SetUp() override {
        std::filesystem::create_directories(root_.path() / "System32");
        std::filesystem::copy_file(u8path(child_exe()), root_.path() / "System32" / "sim_tool.exe");
        std::filesystem::copy_file(u8path(child_exe()), bin_.path() / "path_tool.exe");
        set_env("SystemRoot", root_.str());
        set_env("PATH", "relative\\dir;" + bin_.str() + ";C:\\windows\\system32");
    }
};

TEST_F(Win32ProgramLookup, FindsSystem32FirstThenPath) {
    EXPECT_EQ(run_process({"sim_tool", "exit", "7"}, 30).exit_code, 7);
    EXPECT_EQ(run_process({"sim_tool.exe", "exit", "8"}, 30).exit_code, 8);
    EXPECT_EQ(run_process({"path_tool", "exit", "9"}, 30).exit_code, 9);
}

// Without SystemRoot the system's own Windows folder is asked for (Wine's has cmd.exe).
TEST_F(Win32ProgramLookup, FallsBackToTheWindowsFolderWithoutSystemRoot) {
    unset_env("SystemRoot");
    set_env("PATH", bin_.str());
    EXPECT_EQ(run_process({"cmd", "/c", "exit", "6"}, 30).exit_code, 6);
}

TEST_F(Win32ProgramLookup, NeverRunsAProgramBesideItsOwn) {
    const ProcessOutcome r = run_process({"win_child", "exit", "5"}, 30);
    EXPECT_FALSE(r.started);
}

// Another thread's inheritable handle must not reach our child: a child that kept it
// open could hold that thread's pipe, and its run, as long as it lives.
TEST(Win32Process, ChildInheritsOnlyItsOwnPipes) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE event = CreateEventW(&inherit, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const auto value = std::to_string(reinterpret_cast<std::uintptr_t>(event));
    const ProcessOutcome r = run_process({child_exe(), "handle", value}, 30);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child had our event";
    CloseHandle(event);
}

// The child hands its pipe ends to a grandchild that sleeps on; the run still ends when
// the child does, with the child's output.
TEST(Win32Process, DoesNotWaitForAGrandchildHoldingThePipes) {
    const ProcessOutcome r = run_process({child_exe(), "grandchild", "120000"}, 30);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_FALSE(r.out.empty());
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::stoul(r.out));
    ASSERT_NE(h, nullptr);
    TerminateProcess(h, 0);
    WaitForSingleObject(h, 10000);
    CloseHandle(h);
}

TEST(Win32Process, RunsFromSeveralThreadsAtOnce) {
    constexpr int threads = 4;
    constexpr int runs = 6;
    std::vector<std::vector<ProcessOutcome>> results(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t, &results] {
            for (int i = 0; i < runs; ++i) {
                const std::string tag = std::to_string(t) + "." + std::to_string(i);
                results[t].push_back(run_process({child_exe(), "both", "out " + tag, "err " + tag}, 60));
            }
        });
    }
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < runs; ++i) {
            const std::string tag = std::to_string(t) + "." + std::to_string(i);
            const ProcessOutcome& r = results[t][i];
            ASSERT_TRUE(r.started) << tag << ": " << r.error;
            EXPECT_FALSE(r.timed_out) << tag;
            EXPECT_EQ(r.out, "out " + tag);
            EXPECT_EQ(r.err, "err " + tag);
        }
    }
}

// Counts this process's open handles by probing the handle values (Wine's
// GetProcessHandleCount answers 0).
std::size_t open_handles() {
    std::size_t n = 0;
    DWORD flags = 0;
    for (std::uintptr_t v = 4; v < 0x10000; v += 4) {
        if (GetHandleInformation(reinterpret_cast<HANDLE>(v), &flags)) ++n;
    }
    return n;
}

TEST(Win32Process, LeaksNoHandles) {
    const auto run_all = [] {
        run_process({child_exe(), "both", "a", "b"}, 30);
        run_process({child_exe(), "flood", "200000"}, 30);
        run_process({child_exe(), "exit", "3"}, 30);
        run_process({"corvelin_no_such_program"}, 30);
        run_process({child_exe(), "sleep", "60000"}, 1);
    };
    run_all();  // first-use allocations of the system libraries
    const std::size_t before = open_handles();
    run_all();
    EXPECT_EQ(open_handles(), before);
}

TEST(Win32Process, ChildSeesTheEnvironmentWeSet) {
    wintest::EnvGuard guard("CORVELIN_TEST_VALUE");
    set_env("CORVELIN_TEST_VALUE", "印表機 a=b");
    EXPECT_EQ(run_process({child_exe(), "env", "CORVELIN_TEST_VALUE"}, 30).out, "印表機 a=b");
    set_env("CORVELIN_TEST_VALUE", "");
    EXPECT_EQ(run_process({child_exe(), "env", "CORVELIN_TEST_VALUE"}, 30).out, "");
    unset_env("CORVELIN_TEST_VALUE");
    EXPECT_EQ(run_process({child_exe(), "env", "CORVELIN_TEST_VALUE"}, 30).out, "<unset>");
}

}  // namespace
}  // namespace print_core::platform
