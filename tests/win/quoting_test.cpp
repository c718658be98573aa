// The command-line rule against the real parsers: CommandLineToArgvW in this process, and
// both CommandLineToArgvW and the C run-time's argv inside a child started by CreateProcessW.
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose types it uses

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "print_core/platform/process.h"
#include "print_core/util/cmdline.h"
#include "win_test_util.h"

namespace print_core {
namespace {

std::wstring wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The arguments CommandLineToArgvW finds after a plain program name.
std::vector<std::string> shell_split(const std::string& joined) {
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(wide("prog " + joined).c_str(), &n);
    std::vector<std::string> args;
    for (int i = 1; i < n; ++i) args.push_back(narrow(argv[i]));
    LocalFree(argv);
    return args;
}

// Both parses of the arguments as the child received them through CreateProcessW.
struct ChildParses {
    std::vector<std::string> shell;
    std::vector<std::string> crt;
};

ChildParses child_parses(const std::vector<std::string>& args) {
    std::vector<std::string> full = {wintest::child_exe(), "argv"};
    full.insert(full.end(), args.begin(), args.end());
    const platform::ProcessOutcome r = platform::run_process(full, 60);
    EXPECT_TRUE(r.started) << r.error;
    const std::size_t split = r.out.find("\x01\n");
    if (split == std::string::npos) return {};
    return {wintest::split_nul(r.out.substr(0, split)), wintest::split_nul(r.out.substr(split + 2))};
}

const std::vector<std::string> CASES = {
    "plain",
    "",
    "a b",
    "a\tb",
    " leading and trailing ",
    "say \"hi\"",
    "a\"b",
    "\"",
    "\"\"",
    "\"\"\"",
    "a\\\"b",
    "a\\\\\"b",
    "C:\\Windows\\System32",
    "C:\\dir\\",
    "C:\\my dir\\",
    "C:\\my dir\\\\",
    "C:\\my dir\\\\\\",
    "\\\\server\\share\\",
    "\\",
    "\\\\",
    "\\\"",
    "line one\nline two",
    "[Console]::OutputEncoding=[Text.Encoding]::UTF8\n$ProgressPreference='SilentlyContinue'\n"
    "Get-Printer | Where-Object { $_.Name -eq 'O''Neil \"HQ\"' }",
    "霽川-印表機一鍵修復",
    "印表機 名稱\\",
    "𠀋 \"引號\" \\",
    "--elevated",
    "a&b|c<d>e^f%PATH%!x!",
};

TEST(Win32Quoting, TableSurvivesCommandLineToArgvW) {
    for (const auto& arg : CASES) {
        EXPECT_EQ(shell_split(quote_arg(arg)), std::vector<std::string>{arg}) << "[" << arg << "]";
    }
    EXPECT_EQ(shell_split(join_command_line(CASES)), CASES);
}

TEST(Win32Quoting, TableSurvivesAChildProcess) {
    const ChildParses got = child_parses(CASES);
    EXPECT_EQ(got.shell, CASES);
    EXPECT_EQ(got.crt, CASES);
}

// Arguments built from the characters that matter to the rule, mixed with CJK (one of
// them outside the Basic Multilingual Plane, so a surrogate pair in UTF-16).
std::vector<std::string> random_args(std::mt19937& rng, std::size_t count) {
    static const std::vector<std::string> alphabet = {" ", "\t", "\"", "\\", "\\", "a", "Z",
                                                      "'", "\n", "中", "霽", "𠀋", "=", "&"};
    std::uniform_int_distribution<std::size_t> length(0, 14);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::vector<std::string> args;
    for (std::size_t i = 0; i < count; ++i) {
        std::string arg;
        for (std::size_t n = length(rng); n > 0; --n) arg += alphabet[pick(rng)];
        args.push_back(arg);
    }
    return args;
}

TEST(Win32Quoting, RandomArgumentsSurviveCommandLineToArgvW) {
    std::mt19937 rng(20240611);
    const std::vector<std::string> args = random_args(rng, 5000);
    for (const auto& arg : args) {
        ASSERT_EQ(shell_split(quote_arg(arg)), std::vector<std::string>{arg}) << "[" << arg << "]";
    }
    // All at once too: each argument's quoting must end where the next one's begins.
    EXPECT_EQ(shell_split(join_command_line(args)), args);
}

TEST(Win32Quoting, RandomArgumentsSurviveAChildProcess) {
    std::mt19937 rng(7);
    for (int batch = 0; batch < 10; ++batch) {
        const std::vector<std::string> args = random_args(rng, 200);
        const ChildParses got = child_parses(args);
        ASSERT_EQ(got.shell, args) << "batch " << batch;
        ASSERT_EQ(got.crt, args) << "batch " << batch;
    }
}

}  // namespace
}  // namespace print_core
