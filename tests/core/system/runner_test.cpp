// The runner with real child processes: a helper program built alongside stands in for
// console programs and for PowerShell.
#include "print_core/system/runner.h"
#include "print_core/system/runner_testing.h"
#include "print_core/system/system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "print_core/platform/env.h"
#include "print_core/util/text.h"

namespace print_core {
namespace {

namespace fs = std::filesystem;

const std::string CHILD = RUNNER_CHILD;  // the helper program, from CMake

// A fresh folder, removed at the end.
struct TempDir {
    // Fixed by the constructor and used as the root for everything a test lays out. The tests
    // derive SystemRoot, PATH and the current folder from it, so those must be put back before the
    // folder goes.
    fs::path path;
    // Two random numbers go into the name so that test processes running at the same time are
    // unlikely to share a folder. create_directories accepts a folder that already exists, so a
    // clash would not be noticed here.
    TempDir() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("corvelin-runner-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing. An exception leaving a
        // destructor would end the whole test process, so a leftover folder is accepted instead.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Puts a copy of the helper program at `rel` (folders created).
    fs::path install_child(const fs::path& rel) const {
        // `rel` has to be relative: joining with an absolute path would drop the temporary root
        // and copy to the real location.
        const fs::path target = path / rel;
        fs::create_directories(target.parent_path());
        fs::copy_file(CHILD, target, fs::copy_options::overwrite_existing);
        return target;
    }
};

// Restores an environment variable on scope exit.
struct EnvGuard {
    // Declared before `saved` because members are initialised in declaration order and the
    // initialiser of `saved` reads `name`.
    std::string name;
    // No value means the variable was not set at all, which differs from set but empty. The
    // destructor needs the difference to choose between setting and unsetting.
    std::optional<std::string> saved;
    explicit EnvGuard(std::string n) : name(std::move(n)), saved(platform::get_env(name)) {}
    ~EnvGuard() {
        if (saved)
            platform::set_env(name, *saved);
        else
            platform::unset_env(name);
    }
};

// The first line a helper copy prints about itself (its resolved file).
std::string exe_line(const fs::path& p) { return "EXE=" + path_u8(fs::canonical(p)); }

// The limit is part of the text, so this constant fits only runs started with a timeout of 1.
const std::string TIMEOUT_1 = "逾時（超過 1 秒沒有回應）";

TEST(RunCmd, StandardOutputThenStandardErrorWithNothingBetween) {
    // The first text has no line feed at its end, so a separator added between the two streams
    // would show up in the comparison.
    const RunResult r = run_cmd(real_system(), {CHILD, "both", "out-text 印", "err-text\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "out-text 印err-text\n");
}

TEST(RunCmd, ExitCodeIsTheChildsOwn) {
    // 255 is the largest exit status a POSIX parent gets back from a normal exit, and 3 shows that
    // a failure is not flattened to 1.
    for (int code : {0, 3, 255}) {
        const RunResult r = run_cmd(real_system(), {CHILD, "exit", std::to_string(code)});
        EXPECT_EQ(r.code, code);
        EXPECT_EQ(r.out, "");
    }
}

TEST(RunCmd, UndecodableBytesBecomeReplacementCharacters) {
    const RunResult r = run_cmd(real_system(), {CHILD, "cjk"});
    EXPECT_EQ(r.code, 0);
    // Three U+FFFD are expected, two before the bar and one after it. The L behind the last one
    // survives, so a bad lead byte must not swallow the ASCII character that follows it.
    EXPECT_EQ(r.out, "印表機 \xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBDL");
}

TEST(RunCmd, TimeOutEndsTheChildWithTheExactText) {
    // Each check starts its own child, so the test takes about two seconds. Were the child waited
    // for instead of ended, it would take the full 30 seconds each time.
    EXPECT_EQ(run_cmd(real_system(), {CHILD, "sleep", "30"}, 1).out, TIMEOUT_1);
    EXPECT_EQ(run_cmd(real_system(), {CHILD, "sleep", "30"}, 1).code, 1);
}

TEST(RunCmd, GrandchildHoldingThePipesDoesNotHoldTheResult) {
    // The grandchild keeps the pipes open for 3 s; waiting for their end would time out.
    const RunResult r = run_cmd(real_system(), {CHILD, "grandchild"}, 2);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "parent done\n");
}

TEST(RunCmd, EightMegabytesOnEachStreamDoNotDeadlock) {
    // 8 × 1,048,576 = 8,388,608 bytes per stream, far more than a pipe buffers. A runner that read
    // one stream to its end before touching the other would leave the child blocked on a full
    // pipe.
    const std::size_t n = 8u << 20;
    const RunResult r = run_cmd(real_system(), {CHILD, "flood", std::to_string(n)}, 60);
    EXPECT_EQ(r.code, 0);
    // Stops the test on a wrong size, so the two position checks below work on the full 16,777,216
    // bytes.
    ASSERT_EQ(r.out.size(), 2 * n);
    // The first byte that is not 'o' sits at n, so exactly n of them come first. The next check
    // then finds nothing but 'e' from n to the end.
    EXPECT_EQ(r.out.find_first_not_of('o'), n);
    EXPECT_EQ(r.out.find_first_not_of('e', n), std::string::npos);
}

TEST(RunCmd, StartFailures) {
    // A bare name, an absolute path, an empty list and an argument with a NUL inside must all fail
    // alike. The explicit length 10 (3 + 1 + 6) keeps the NUL in the string, as the plain
    // constructor would stop at it.
    const std::vector<std::vector<std::string>> cases = {
        {"corvelin-no-such-program"},
        {"/nonexistent/folder/program"},
        {},
        {CHILD, std::string("nul\0inside", 10)},  // would be cut short silently
    };
    for (const auto& args : cases) {
        const RunResult r = run_cmd(real_system(), args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(starts_with(r.out, "執行失敗：")) << r.out;
        EXPECT_GT(r.out.size(), std::string("執行失敗：").size()) << "the system's reason is missing";
    }
}

TEST(RunCmd, BareNamesAreFoundInSystem32BeforePath) {
    TempDir tmp;
    // Declared after `tmp`, so destroyed before it: the variables are restored while the folder
    // they point into still exists.
    EnvGuard root_guard("SystemRoot"), path_guard("PATH");
    const fs::path in_system32 = tmp.install_child("root/System32/probe");
    const fs::path on_path = tmp.install_child("bin/probe");
    platform::set_env("SystemRoot", path_u8(tmp.path / "root"));
    // The first PATH entry does not exist, so the search has to go on to the second. The colon is
    // the POSIX separator.
    platform::set_env("PATH", "/nonexistent:" + path_u8(tmp.path / "bin"));
    EXPECT_EQ(run_cmd(real_system(), {"probe", "exe"}).out, exe_line(in_system32));
    // With the System32 copy gone, the same bare name must fall through to PATH, and it must do so
    // again once SystemRoot is unset.
    fs::remove(in_system32);
    EXPECT_EQ(run_cmd(real_system(), {"probe", "exe"}).out, exe_line(on_path));
    platform::unset_env("SystemRoot");
    EXPECT_EQ(run_cmd(real_system(), {"probe", "exe"}).out, exe_line(on_path));
}

TEST(RunCmd, ConcurrentRunsLeakNoPipesIntoOtherChildren) {
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    // 8 threads with 6 runs each start 48 children that overlap. A pipe end inherited from a
    // neighbour's run would make a child report something other than pipes=0.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 6; ++i) {
                const RunResult r = run_cmd(real_system(), {CHILD, "pipes"});
                if (r.code != 0 || r.out != "pipes=0") ++bad;
            }
        });
    }
    // The threads capture `bad` by reference, so they must all have finished before it is read or
    // goes out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
}

// A sim root whose System32 holds the fake PowerShell.
struct PsFixture : ::testing::Test {
    TempDir tmp;
    // The guards save the old values during construction, before SetUp changes them, and as later
    // members they are destroyed before `tmp`.
    EnvGuard root_guard{"SystemRoot"}, path_guard{"PATH"};
    fs::path ps_path;
    void SetUp() override {
        ps_path = tmp.install_child("root/System32/WindowsPowerShell/v1.0/powershell.exe");
        platform::set_env("SystemRoot", path_u8(tmp.path / "root"));
        // This folder is never created, so a bare powershell.exe cannot be found by accident on
        // the machine's own PATH.
        platform::set_env("PATH", path_u8(tmp.path / "empty"));
    }
};

// The "ARG <n>:<text>" records of the fake PowerShell.
std::vector<std::string> echoed_args(const std::string& out) {
    // Reads by length, not by delimiter, so an argument may itself hold line feeds or the text
    // "ARG ". For "ARG 2:ab" the colon is at 5, the length is 2, the text starts at 6 and the next
    // search starts at 8.
    std::vector<std::string> args;
    std::size_t pos = 0;
    while ((pos = out.find("ARG ", pos)) != std::string::npos) {
        const std::size_t colon = out.find(':', pos);
        const std::size_t len = std::stoul(out.substr(pos + 4, colon - pos - 4));
        args.push_back(out.substr(colon + 1, len));
        pos = colon + 1 + len;
    }
    return args;
}

TEST_F(PsFixture, PassesTheExactArgumentListWithThePreamble) {
    // Holds both kinds of quote, a line feed, a tab and a backslash at the very end, each of which
    // could be damaged on the way to the child.
    const std::string script = "Write-Output '印表機 O''Neil'\n$a = \"x y\"\t\\\"\\";
    const RunResult r = run_ps(real_system(), script);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(starts_with(r.out, exe_line(ps_path) + "\n")) << r.out;
    // Six arguments are expected. The preamble and the script travel together as the last one, so
    // the script must come back byte for byte after the preamble's final line feed.
    const std::vector<std::string> want = {"-NoProfile",
                                           "-NonInteractive",
                                           "-ExecutionPolicy",
                                           "Bypass",
                                           "-Command",
                                           "if ([string]$ExecutionContext.SessionState.LanguageMode -eq "
                                           "'FullLanguage') { [Console]::OutputEncoding=[Text.Encoding]::UTF8 }\n"
                                           "$ProgressPreference='SilentlyContinue'\n"
                                           "'LANGUAGE_MODE=' + $ExecutionContext.SessionState.LanguageMode\n" +
                                               script};
    EXPECT_EQ(echoed_args(r.out), want);
}

TEST_F(PsFixture, ExitCodeAndStandardErrorComeBack) {
    const RunResult r = run_ps(real_system(), "WRITE-ERR; EXIT 7");
    EXPECT_EQ(r.code, 7);
    EXPECT_TRUE(r.out.ends_with("\nps-error\n")) << r.out;
}

TEST_F(PsFixture, TimeOutGivesTheSameText) {
    const RunResult r = run_ps(real_system(), "SLEEP", 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, TIMEOUT_1);
}

TEST_F(PsFixture, BareNameOnTheSearchPathWhenTheSystemFileIsMissing) {
    // With the full path gone and PATH leading nowhere, the runner falls back to the bare name and
    // the start fails with the PowerShell wording, not the one run_cmd uses.
    fs::remove(ps_path);
    EXPECT_EQ(_powershell(), "powershell.exe");
    RunResult r = run_ps(real_system(), "x");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(starts_with(r.out, "執行 PowerShell 失敗：")) << r.out;

    const fs::path on_path = tmp.install_child("bin/powershell.exe");
    platform::set_env("PATH", path_u8(tmp.path / "bin"));
    r = run_ps(real_system(), "x");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(starts_with(r.out, exe_line(on_path) + "\n")) << r.out;
}

TEST_F(PsFixture, UnsetOrEmptySystemRootMeansCWindows) {
    // On POSIX the backslash is an ordinary character, so "C:\Windows" is one path component and
    // the rest is joined with slashes.
    const std::string expected =
        path_u8(u8path("C:\\Windows") / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe");
    // Here "C:\Windows" is a relative folder name: lay it out in a scratch current folder.
    const fs::path old_cwd = fs::current_path();
    tmp.install_child(fs::path("cwd") / expected);
    // The current folder belongs to the whole process and the expected path is relative to it, so
    // it must stay here until the loop ends.
    fs::current_path(tmp.path / "cwd");
    // The empty optional stands for an unset variable, the other for one set to an empty string.
    // Both must give the same default.
    for (const std::optional<std::string>& root :
         {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        if (root)
            platform::set_env("SystemRoot", *root);
        else
            platform::unset_env("SystemRoot");
        EXPECT_EQ(_powershell_path(), expected);
        EXPECT_EQ(_powershell(), expected);
        const RunResult r = run_ps(real_system(), "x");
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(starts_with(r.out, exe_line(expected) + "\n")) << r.out;
    }
    // Put back before `tmp` is destroyed, since the process would otherwise be left in a removed
    // folder. The checks above are EXPECTs, which do not return early.
    fs::current_path(old_cwd);
}

}  // namespace
}  // namespace print_core
