// The snapshot script must parse as PowerShell: a syntax error there would leave every check
// without data. The grammar check needs node; without it the test is skipped.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "print_core/model/facts.h"
#include "print_core/snapshot/field_report.h"
#include "print_core/snapshot/gather.h"
#include "print_core/util/text.h"

namespace {

std::string run_capture(const std::string& command, int& code) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        code = -1;
        return out;
    }
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe) != nullptr) out += buf.data();
    code = pclose(pipe);  // 0 only after a clean exit with code 0
    return out;
}

TEST(GatherScript, HoldsCrashDaysAndOneMarkerAndNoDoubleQuotes) {
    const std::string& s = print_core::GATHER_PS;
    EXPECT_NE(s.find("(Get-Date).AddDays(-7)"), std::string::npos);
    // Twice, on paths that exclude each other: the exit of a restricted PowerShell, before
    // anything is read, and the record at the end.
    auto restricted = s.find("'CORVELIN_JSON='");
    ASSERT_NE(restricted, std::string::npos);
    EXPECT_LT(restricted, s.find("$o = [ordered]@{"));
    EXPECT_NE(s.find("return", restricted), std::string::npos);
    auto record = s.find("'CORVELIN_JSON='", restricted + 2);
    ASSERT_NE(record, std::string::npos);
    EXPECT_EQ(s.find("CORVELIN_JSON=", record + 2), std::string::npos);
    EXPECT_NE(s.find("ConvertTo-Json -InputObject $o -Depth 5 -Compress"), std::string::npos);
    // The command line would have to escape double quotes; the script needs none.
    EXPECT_EQ(s.find('"'), std::string::npos);
}

// Rules the simulated PC cannot prove, since it answers the script rather than running it.
TEST(GatherScript, ReadsTheSpoolerOnlyWithinBoundsAndAgesInUtc) {
    const std::string& s = print_core::GATHER_PS;
    // A job's age: both ends in UTC, whichever kind of time the cmdlet hands over.
    EXPECT_NE(s.find("[DateTime]::UtcNow - $t.ToUniversalTime()"), std::string::npos);
    EXPECT_EQ(s.find("(Get-Date) - $t"), std::string::npos);
    // The printer cmdlets run only inside the bounded reads (single-quoted runspace scripts):
    // with comments and quoted texts taken out, none is left.
    std::string outside;
    bool quoted = false;
    for (const std::string& line : print_core::split_lines(s)) {
        if (!quoted && print_core::trim(line).starts_with("#")) continue;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\'' && quoted && i + 1 < line.size() && line[i + 1] == '\'') {
                ++i;  // a doubled quote inside the text
            } else if (line[i] == '\'') {
                quoted = !quoted;
            } else if (!quoted) {
                outside += line[i];
            }
        }
        outside += '\n';
    }
    EXPECT_FALSE(quoted);
    for (const char* cmdlet : {"Get-Printer", "Get-PrintJob", "Win32_Printer"})
        EXPECT_EQ(outside.find(cmdlet), std::string::npos) << cmdlet;
    // The probe's answer decides before anything is called hung.
    EXPECT_NE(s.find("$o['spooler_probe'] = 'no_answer'"), std::string::npos);
}

// The snapshot script and the field report's description of the PC.
TEST(GatherScript, ParsesAsPowerShell) {
    const std::string checker = PS_SYNTAX_CHECK;
    if (checker.empty() || !std::filesystem::exists(checker)) GTEST_SKIP() << "no ps-syntax-check";
    int code = 0;
    run_capture("node --version 2>/dev/null", code);
    if (code != 0) GTEST_SKIP() << "node is not installed";

    for (const std::string* script : {&print_core::GATHER_PS, &print_core::ENVIRONMENT_PS}) {
        auto file = std::filesystem::temp_directory_path() / "corvelin_gather_ps_test.ps1";
        std::ofstream(file, std::ios::binary) << *script;
        std::string out = run_capture("'" + checker + "' '" + file.string() + "' 2>&1", code);
        std::filesystem::remove(file);
        // The checker installs its grammar with npm on first use; without network it cannot.
        if (out.find(" passed, ") == std::string::npos) GTEST_SKIP() << "checker did not run: " << out;
        EXPECT_EQ(code, 0) << out;
        EXPECT_NE(out.find("1 passed, 0 failed"), std::string::npos) << out;
    }
}

// Both are passed on the command line, which would have to escape double quotes.
TEST(GatherScript, EnvironmentScriptNeedsNoDoubleQuotes) {
    EXPECT_EQ(print_core::ENVIRONMENT_PS.find('"'), std::string::npos);
}

}  // namespace
