// The runner's pure parts and the System that carries it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_core/system/runner.h"
#include "print_core/system/runner_testing.h"
#include "print_core/system/system.h"
#include "print_core/util/text.h"

namespace print_core {
namespace {

TEST(PsStr, DoublesEveryKindOfSingleQuote) {
    struct Case {
        const char* why;
        std::string in;
        std::string out;
    };
    // Each quote character is doubled and one plain quote is put at either end, so two apostrophes
    // give 2 × 2 + 2 = 6. In the last row the two stray bytes turn into a single U+FFFD and the
    // apostrophe after them is still doubled.
    const std::vector<Case> cases = {
        {"plain", "HP LaserJet", "'HP LaserJet'"},
        {"empty", "", "''"},
        {"apostrophe", "O'Neil", "'O''Neil'"},
        {"only apostrophes", "''", "''''''"},
        {"U+2018", "a\xE2\x80\x98z", "'a\xE2\x80\x98\xE2\x80\x98z'"},
        {"U+2019", "O\xE2\x80\x99Neil", "'O\xE2\x80\x99\xE2\x80\x99Neil'"},
        {"U+201A", "\xE2\x80\x9A", "'\xE2\x80\x9A\xE2\x80\x9A'"},
        {"U+201B at the end", "x\xE2\x80\x9B", "'x\xE2\x80\x9B\xE2\x80\x9B'"},
        {"U+201C double quote is not special", "\xE2\x80\x9C", "'\xE2\x80\x9C'"},
        {"U+2014 dash is not special", "\xE2\x80\x94", "'\xE2\x80\x94'"},
        {"dollar and backtick stay literal", "$env:x `n \"q\"", "'$env:x `n \"q\"'"},
        {"CJK", "會計室印表機", "'會計室印表機'"},
        {"a broken sequence cannot hide a quote", "\xE2\x80'", "'\xEF\xBF\xBD'''"},
    };
    for (const auto& c : cases) EXPECT_EQ(ps_str(c.in), c.out) << c.why;
}

TEST(Oem, NamesTheCodePage) {
    const std::string oem = _oem();
    // Guarantees at least one character after "cp". Without it a bare "cp" would pass the digit
    // check, because a search from its end finds nothing.
    ASSERT_GT(oem.size(), 2u);
    EXPECT_TRUE(starts_with(oem, "cp"));
    EXPECT_EQ(oem.find_first_not_of("0123456789", 2), std::string::npos);
}

TEST(SystemRunner, TheSystemsRunnersAreTheOnesCalled) {
    std::vector<std::string> seen;
    System fake = real_system();
    // Puts the first argument and the timeout into the output, so "ping" with 12 comes back as
    // "ping12" and shows that both were passed on.
    fake.run_cmd = [&](const std::vector<std::string>& args, int timeout) {
        return RunResult{5, args.at(0) + std::to_string(timeout)};
    };
    fake.run_ps = [&](const std::string& script, int timeout) {
        seen.push_back(script);
        return RunResult{0, "ps" + std::to_string(timeout)};
    };
    EXPECT_EQ(run_cmd(fake, {"ping"}, 12).out, "ping12");
    // No timeout is given here, so "ps60" pins the default of 60.
    EXPECT_EQ(run_ps(fake, "Get-Printer").out, "ps60");
    {
        // Changing the copy must leave `fake` alone: the copy answers 9, and `fake` still answers
        // 5 afterwards.
        System only_cmd = fake;
        only_cmd.run_cmd = [](const std::vector<std::string>&, int) { return RunResult{9, ""}; };
        EXPECT_EQ(run_cmd(only_cmd, {"x"}).code, 9);
    }
    EXPECT_EQ(run_cmd(fake, {"ping"}, 12).code, 5);
    // A single entry with the bare script shows that a replaced runner gets the text without the
    // preamble.
    EXPECT_EQ(seen, std::vector<std::string>{"Get-Printer"});
    // The real runner, in a System of its own.
    EXPECT_TRUE(starts_with(run_cmd(real_system(), {"corvelin-no-such-program"}).out, "執行失敗："));
}

// Only the real runner reads a language mode: any other says none, even a copy of the
// real System whose PowerShell was replaced.
TEST(SystemRunner, AReplacedPowerShellNamesNoLanguageMode) {
    System fake = real_system();
    // The output imitates the line the real preamble prints. It must stay in the result untouched
    // and must not be taken for a mode.
    fake.run_ps = [](const std::string&, int) { return RunResult{0, "LANGUAGE_MODE=FullLanguage\nrest"}; };
    const PsRun run = run_ps_in_mode(fake, "x");
    EXPECT_EQ(run.language_mode, "");
    EXPECT_EQ(run.result.out, "LANGUAGE_MODE=FullLanguage\nrest");
}

}  // namespace
}  // namespace print_core
