// run_cmd and run_ps over the Win32 platform layer: the runner's promises with real
// CreateProcessW children (win_child.exe, and a copy of it named powershell.exe).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "print_core/platform/env.h"
#include "print_core/system/runner.h"
#include "print_core/system/runner_testing.h"
#include "print_core/system/system.h"
#include "print_core/util/text.h"
#include "win_test_util.h"

namespace print_core {
namespace {

using wintest::child_exe;

// The one line break in the expected text is the one the child wrote: the runner joins the two
// streams as they are and adds no separator of its own.
TEST(Win32RunCmd, StandardOutputThenStandardErrorWithNothingBetween) {
    const RunResult r = run_cmd(real_system(), {child_exe(), "both", "Reply from 127.0.0.1\r\n", "warning"}, 30);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Reply from 127.0.0.1\r\nwarning");
}

// The child's code comes through unchanged and no error text is put in its place, so a caller can
// tell an exit of 4 from the runner's own failures, which give code 1 with a text.
TEST(Win32RunCmd, NonZeroExitIsNoFailureOfTheRunner) {
    const RunResult r = run_cmd(real_system(), {child_exe(), "exit", "4"}, 30);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "");
}

// The seconds in the text are the limit passed in, here 1. Code 1 is also an exit code a child may
// return, so the text is what marks a time-out.
TEST(Win32RunCmd, TimeOutGivesTheTimeOutText) {
    const RunResult r = run_cmd(real_system(), {child_exe(), "sleep", "120000"}, 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "逾時（超過 1 秒沒有回應）");
}

TEST(Win32RunCmd, MissingProgramGivesTheStartFailureText) {
    const RunResult r = run_cmd(real_system(), {"corvelin_no_such_program", "-n", "2"}, 30);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(starts_with(r.out, "執行失敗：")) << r.out;
    // The prefix check alone would also pass with no reason after it; the longer count proves that
    // something follows.
    EXPECT_GT(char_count(r.out), char_count("執行失敗：")) << "the system's error text follows";
}

// A sim root whose PowerShell is win_child.exe under that name.
class Win32RunPs : public ::testing::Test {
protected:
    wintest::EnvGuard root_guard_{"SystemRoot"};
    wintest::EnvGuard path_guard_{"PATH"};
    wintest::TempDir root_{"psroot"};
    wintest::TempDir bin_{"psbin"};

    // Where the runner looks first, below whatever SystemRoot names at the time.
    std::filesystem::path ps_path() const {
        return root_.path() / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe";
    }
    // Both folders start without a powershell.exe, so each test decides where one is found. PATH
    // holds bin_ alone, which keeps an installed PowerShell out of the search.
    void SetUp() override {
        platform::set_env("SystemRoot", root_.str());
        platform::set_env("PATH", bin_.str());
    }
    static void install(const std::filesystem::path& at) {
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::copy_file(u8path(child_exe()), at);
    }
};

TEST_F(Win32RunPs, PassesTheExactArgumentListWithThePreamble) {
    install(ps_path());
    EXPECT_EQ(_powershell(), path_u8(ps_path()));
    // The script ends in a tab, a backslash, a double quote and a backslash. That last backslash
    // must not swallow the quote that closes the argument on the command line.
    const std::string script = "Write-Output '印表機 O''Neil'\n$a = \"x y\"\t\\\"\\";
    const RunResult r = run_ps(real_system(), script, 30);
    EXPECT_EQ(r.code, 3);
    ASSERT_TRUE(r.out.ends_with("ps-error")) << r.out;
    // Drops the 8 characters of "ps-error", whose presence the assertion above has made sure of.
    const std::vector<std::string> got = wintest::split_nul(r.out.substr(0, r.out.size() - 8));
    const std::vector<std::string> want = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                           "Bypass",     "-Command",        PS_PREAMBLE + script};
    EXPECT_EQ(got, want);
}

// With no file below SystemRoot the runner falls back to the bare name. Exit code 3 shows that the
// copy in bin_ is what ran.
TEST_F(Win32RunPs, BareNameOnTheSearchPathWhenTheSystemFileIsMissing) {
    install(bin_.path() / "powershell.exe");
    EXPECT_EQ(_powershell(), "powershell.exe");
    const RunResult r = run_ps(real_system(), "'RV=0'", 30);
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(r.out.ends_with("ps-error")) << r.out;
}

// Nothing is installed here, so the bare name is looked up and not found. The prefix names
// PowerShell, unlike the one run_cmd gives.
TEST_F(Win32RunPs, NoPowerShellAnywhereGivesTheStartFailureText) {
    const RunResult r = run_ps(real_system(), "'RV=0'", 30);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(starts_with(r.out, "執行 PowerShell 失敗：")) << r.out;
}

}  // namespace
}  // namespace print_core
