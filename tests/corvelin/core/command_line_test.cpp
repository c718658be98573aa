// The command lines of the two programs: what each asks for, and the answer to a flag
// neither knows.
#include <gtest/gtest.h>

#include "corvelin/core/command_line.h"
#include "print_core/util/text.h"

namespace {

using corvelin::Program;
using corvelin::Wanted;
using print_core::contains;
using Args = std::vector<std::string>;

// One command line and the reading expected for it.
struct LineCase {
    const char* what;
    Program program;
    // Passed to the parser as an argument, so the rules of both platforms are checked whatever
    // system the test runs on.
    bool windows;
    Args flags;
    Wanted wanted;
    // Empty both when no argument is at fault and when the faulty argument is itself empty, so it
    // has to be read together with `wanted`.
    const char* bad_arg;
};

TEST(CommandLine, AsksForWhatItNames) {
    // The same mode flag gives three answers: the cli runs it, the window program on Windows
    // points to the cli, and the window program elsewhere runs it itself. One unknown argument
    // makes the whole line bad, even beside a good flag. After --collect one word is taken as the
    // file, so in "a.zip b.zip" the second is at fault, and a word starting with a dash is not
    // accepted as a file name.
    const LineCase cases[] = {
        {"window: nothing", Program::window, false, {}, Wanted::window, ""},
        {"window: rights flags only", Program::window, false, {"--no-elevate", "--invoked-by=PC\\mei"}, Wanted::window, ""},
        {"window: selftest", Program::window, false, {"--selftest"}, Wanted::self_check, ""},
        {"window on Linux keeps the console modes", Program::window, false, {"--check", "--json"}, Wanted::console, ""},
        {"window on Linux: --fix", Program::window, false, {"--fix", "--yes", "--no-elevate"}, Wanted::console, ""},
        {"window on Windows sends console modes on", Program::window, true, {"--check"}, Wanted::use_cli, ""},
        {"window on Windows: --undo", Program::window, true, {"--undo", "--yes"}, Wanted::use_cli, ""},
        {"window on Windows still opens", Program::window, true, {"--elevated"}, Wanted::window, ""},
        {"cli: --check --json", Program::cli, true, {"--check", "--json"}, Wanted::console, ""},
        {"cli: the elevated copy's flags", Program::cli, true, {"--fix", "--invoked-by=mei", "--elevated"}, Wanted::console, ""},
        {"cli: --help", Program::cli, false, {"--help"}, Wanted::usage, ""},
        {"cli: --help wins over a mode", Program::cli, false, {"--check", "--help"}, Wanted::usage, ""},
        {"cli: no mode at all", Program::cli, false, {}, Wanted::bad, ""},
        {"cli: --yes is no mode", Program::cli, false, {"--yes"}, Wanted::bad, ""},
        {"cli has no window to test", Program::cli, false, {"--selftest"}, Wanted::bad, "--selftest"},
        {"upper case", Program::cli, false, {"--CHECK"}, Wanted::bad, "--CHECK"},
        {"one dash", Program::cli, false, {"-check"}, Wanted::bad, "-check"},
        {"slash, the Windows way", Program::cli, true, {"/check"}, Wanted::bad, "/check"},
        {"unknown beside a good flag", Program::cli, false, {"--check", "--jsn"}, Wanted::bad, "--jsn"},
        {"window: a misspelt flag no longer opens the window", Program::window, false, {"--chek"}, Wanted::bad, "--chek"},
        {"window: a stray word", Program::window, true, {"check"}, Wanted::bad, "check"},
        {"an empty argument", Program::cli, false, {"--check", ""}, Wanted::bad, ""},
        {"cli: --collect", Program::cli, true, {"--collect"}, Wanted::console, ""},
        {"cli: --collect into a file", Program::cli, true, {"--collect", "C:\\Temp\\pc 1.zip"}, Wanted::console, ""},
        {"cli: --collect takes one file", Program::cli, false, {"--collect", "a.zip", "b.zip"}, Wanted::bad, "b.zip"},
        {"cli: a flag is no file name", Program::cli, false, {"--collect", "--jsn"}, Wanted::bad, "--jsn"},
        {"cli: no file name is empty", Program::cli, false, {"--collect", ""}, Wanted::bad, ""},
        {"cli: a file name needs --collect", Program::cli, false, {"--check", "a.zip"}, Wanted::bad, "a.zip"},
        {"window on Windows sends --collect on", Program::window, true, {"--collect"}, Wanted::use_cli, ""},
    };
    for (const LineCase& c : cases) {
        // The program name comes first, as in argv, and the parser must not judge it as a flag.
        Args args{"corvelin"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const corvelin::Request r = corvelin::read_command_line(args, c.program, c.windows);
        EXPECT_EQ(r.wanted, c.wanted) << c.what;
        // Checked for good lines too, where it must be empty, so a request that can be carried out
        // does not name a culprit.
        EXPECT_EQ(r.bad_arg, c.bad_arg) << c.what;
    }
}

TEST(CommandLine, BadFlagIsNamedWithWhatItMeantAndTheUsage) {
    // The suggestion ignores case and the kind of dash or slash in front, so "--CHECK", "-check"
    // and "/check" all lead to --check. For "--repair" the expected text ends in a line feed
    // directly after the bracket, which shows that no suggestion is added when nothing is close.
    const struct {
        const char* arg;
        const char* said;
    } cases[] = {
        {"--CHECK", "不認得的參數：「--CHECK」（是不是 --check？）"},
        {"-check", "不認得的參數：「-check」（是不是 --check？）"},
        {"/check", "不認得的參數：「/check」（是不是 --check？）"},
        {"/?", "不認得的參數：「/?」（是不是 --help？）"},
        {"-No-Elevate", "（是不是 --no-elevate？）"},
        {"--repair", "不認得的參數：「--repair」\n"},
        // The argument is shown, never obeyed: no escape sequence reaches the terminal.
        {"--\x1b]0;pwned\x07", "不認得的參數：「--␛]0;pwned␇」"},
    };
    for (const auto& c : cases) {
        // The request is built by hand, so this checks only the wording and does not depend on
        // what the parser makes of the argument.
        const std::string text = corvelin::bad_command_line_text({Wanted::bad, c.arg}, Program::cli);
        EXPECT_TRUE(contains(text, c.said)) << c.arg << "\n" << text;
        // The usage must follow in full after one blank line, whether or not a suggestion was
        // made.
        EXPECT_TRUE(contains(text, "\n\n" + corvelin::usage_text(Program::cli))) << c.arg;
    }
    // With no argument to quote, the text asks for a mode instead of naming an unknown flag. This
    // is the answer to a cli line without any mode.
    EXPECT_TRUE(contains(corvelin::bad_command_line_text({Wanted::bad, ""}, Program::cli),
                         "請指定要做什麼：--check、--fix 或 --undo。"));
}

TEST(CommandLine, UsageNamesEveryModeAndExitCode) {
    const std::string cli = corvelin::usage_text(Program::cli);
    // Searched for one by one, so the order of the parts is left open. Those ending in a line feed
    // also fix the end of their line: an option added to the program but not here makes the check
    // fail.
    for (const char* part :
         {"corvelin-cli --check [--json]\n", "corvelin-cli --fix [--yes] [--delete-without-backup] [--no-elevate]\n",
          "corvelin-cli --undo [--yes] [--no-elevate]\n", "corvelin-cli --collect [檔名.zip]\n", "  --help ",
          "4 寫不出報告"})
        EXPECT_TRUE(contains(cli, part)) << part << "\n" << cli;
    // The window program's usage must show its own name in the examples, not that of the cli.
    EXPECT_TRUE(contains(corvelin::usage_text(Program::window), "用法：corvelin --check [--json]\n"));
    // Names the .exe because this text answers a console mode given to the window program on
    // Windows.
    EXPECT_TRUE(contains(corvelin::use_cli_text(), "corvelin-cli.exe --check"));
}

}  // namespace
