// Start-up: the relaunch's parameter line, the rights table of require_admin, the title.
#include "corvelin/core/entry.h"
#include "corvelin/core/entry_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <QWidget>

#include "corvelin/window/dialogs.h"
#include "corvelin/window/start.h"
#include "corvelin/window/start_testing.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "shared/qt_app.h"

namespace {

using corvelin::APP_NAME;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Splits a command line back into arguments as the Microsoft C run-time does, so that a
// parameter line can be checked by what the relaunched program will see.
Args crt_split(const std::string& line) {
    Args args;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Blanks at the end of the line stop here, so they add no empty argument after the last
        // real one.
        if (i == line.size()) break;
        std::string arg;
        bool quoted = false;
        // One argument runs until a blank outside quotes. Quotes may open or close in the middle
        // of it, and a blank met while quoted is kept as text.
        while (i < line.size()) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                // Counts the whole run of backslashes first, because what they mean depends on
                // whether a quote follows the run. In "C:\My Folder\\" the final run is 2: one
                // backslash is kept, i stays on the quote, and the next pass of the loop takes
                // that quote as the closing one.
                std::size_t n = 0;
                while (i < line.size() && line[i] == '\\') ++n, ++i;
                if (i < line.size() && line[i] == '"') {
                    // 2n backslashes and a quote: n backslashes, and the quote delimits;
                    // 2n+1: n backslashes and a literal quote.
                    arg.append(n / 2, '\\');
                    // The literal quote is consumed here, so the toggle below never sees it. For
                    // a\\\"b the run is 3: one backslash, then the quote, giving a\"b.
                    if (n % 2) arg += '"', ++i;
                } else {
                    arg.append(n, '\\');
                }
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            else
                arg += c;
            ++i;
        }
        // Pushed even when empty: a bare pair of quotes toggles twice, adds no character and still
        // counts as an argument.
        args.push_back(arg);
    }
    return args;
}

// The arguments leave out the program name, which the test puts in front itself; line is the exact
// text expected back.
struct RelaunchCase {
    const char* what;
    Args after_program;
    std::string line;
};

TEST(RelaunchParameters, QuotesByTheCRuntimeRuleAndEndsWithOneElevated) {
    const RelaunchCase cases[] = {
        {"no arguments", {}, "--elevated"},
        {"plain words stay bare", {"--no-elevate", "x"}, "--no-elevate x --elevated"},
        {"a blank encloses the argument", {"C:\\My Files\\a.txt"}, "\"C:\\My Files\\a.txt\" --elevated"},
        {"a tab encloses the argument", {"a\tb"}, "\"a\tb\" --elevated"},
        {"a quoted folder keeps its final backslash",
         {"C:\\My Folder\\"},
         "\"C:\\My Folder\\\\\" --elevated"},
        {"a bare folder's backslash is copied", {"C:\\Temp\\"}, "C:\\Temp\\ --elevated"},
        {"inner quotes are escaped", {"say \"hi\""}, "\"say \\\"hi\\\"\" --elevated"},
        {"backslashes before a quote are doubled", {"a\\\"b"}, "a\\\\\\\"b --elevated"},
        {"an empty argument is kept", {"", "x"}, "\"\" x --elevated"},
        {"every --elevated present is dropped", {"--elevated", "a", "--elevated"}, "a --elevated"},
        {"flags match case-sensitively", {"--Elevated"}, "--Elevated --elevated"},
        {"non-ASCII is copied", {"印表機 一"}, "\"印表機 一\" --elevated"},
    };
    for (const RelaunchCase& c : cases) {
        // The program path holds a blank and appears in no expected line, so a row also fails if
        // the first element is passed on.
        Args args{"C:\\Program Files\\corvelin.exe"};
        args.insert(args.end(), c.after_program.begin(), c.after_program.end());
        // An empty account name keeps the --invoked-by argument out of these rows.
        const std::string line = corvelin::relaunch_parameters(args, "");
        EXPECT_EQ(line, c.line) << c.what;

        // What the relaunched instance reads: the kept arguments in order, "--elevated" last, once.
        Args expected;
        for (const std::string& a : c.after_program)
            if (a != "--elevated") expected.push_back(a);
        expected.push_back("--elevated");
        // Checks the meaning apart from the spelling: the line must split back into the same
        // arguments, whichever quoting was used.
        EXPECT_EQ(crt_split(line), expected) << c.what;
    }
}

// The unelevated copy names the account it runs as; a name typed on its own command line is
// not passed on, and the elevated copy believes one valid name only.
TEST(RelaunchParameters, PassesWhoTheUnelevatedCopyRunsAs) {
    const Args program{"corvelin.exe"};
    EXPECT_EQ(corvelin::relaunch_parameters(program, "PC\\mei"), "--invoked-by=PC\\mei --elevated");
    // The blank in the name forces quoting, so this is compared after splitting: the name must
    // arrive as one argument.
    EXPECT_EQ(crt_split(corvelin::relaunch_parameters(program, "AzureAD\\Chen Mei")),
              (Args{"--invoked-by=AzureAD\\Chen Mei", "--elevated"}));
    // The typed PC\boss is dropped and --fix kept; the real account follows the kept arguments,
    // and --elevated still comes last.
    EXPECT_EQ(corvelin::relaunch_parameters({"corvelin.exe", "--invoked-by=PC\\boss", "--fix"}, "PC\\mei"),
              "--fix --invoked-by=PC\\mei --elevated");
    // Unknown or impossible: nothing is passed, and the elevated copy asks the session.
    EXPECT_EQ(corvelin::relaunch_parameters(program, ""), "--elevated");
    // This name holds quotes and a blank, and pasted in unescaped it would split off --fix as an
    // argument of its own. The name is dropped whole, not repaired.
    EXPECT_EQ(corvelin::relaunch_parameters(program, "a\"\" --fix"), "--elevated");
}

TEST(RunAsFrom, BelievesOneValidPassedNameElseTheSession) {
    // Only the invoker varies between rows. The name with a line break and U+202E, a character
    // that reverses text direction, falls back to the session's user just as an empty one does.
    const struct {
        const char* what;
        Args after_program;
        std::string invoker;
    } cases[] = {
        {"nothing passed: the session's user", {"--elevated"}, "PC\\session"},
        {"one valid name", {"--invoked-by=PC\\mei", "--elevated"}, "PC\\mei"},
        {"an invalid name is ignored", {"--invoked-by=mei\n\u202e", "--elevated"}, "PC\\session"},
        {"an empty name is ignored", {"--invoked-by=", "--elevated"}, "PC\\session"},
        {"two names: neither is believed", {"--invoked-by=a", "--invoked-by=b"}, "PC\\session"},
        {"matched as a whole prefix only", {"--Invoked-by=a", "x--invoked-by=b"}, "PC\\session"},
    };
    for (const auto& c : cases) {
        Args args{"corvelin.exe"};
        args.insert(args.end(), c.after_program.begin(), c.after_program.end());
        // The account running the program and the session's user are different names, so a mix-up
        // between the two shows in the checks below.
        const print_core::RunAs who = corvelin::run_as_from(args, "PC\\admin", "PC\\session");
        EXPECT_EQ(who.user, "PC\\admin") << c.what;
        EXPECT_EQ(who.invoker, c.invoker) << c.what;
    }
}

// relaunch_starts is what the fake relaunch answers, and result is what require_admin must return:
// true to go on to the window, false to end this process. The two counts tell apart the rows that
// return false, by relaunch or by refusal.
struct AdminCase {
    const char* what;
    bool admin;
    Args flags;
    bool relaunch_starts;
    bool result;
    int relaunches;
    int refusals;
};

TEST(RequireAdmin, FollowsTheRightsAndFlagsTable) {
    const AdminCase cases[] = {
        {"administrator, no flags: window", true, {}, false, true, 0, 0},
        {"administrator with --elevated: window", true, {"--elevated"}, false, true, 0, 0},
        {"administrator with --no-elevate: window", true, {"--no-elevate"}, false, true, 0, 0},
        {"no rights, relaunch started: this one ends", false, {}, true, false, 1, 0},
        {"no rights, relaunch declined: refusal", false, {}, false, false, 1, 1},
        {"no rights, other arguments only: relaunch", false, {"x", "--elevatedx"}, true, false, 1, 0},
        {"no rights, --no-elevate: window without rights", false, {"--no-elevate"}, true, true, 0, 0},
        {"no rights, both flags: window without rights",
         false,
         {"--elevated", "--no-elevate"},
         true,
         true,
         0,
         0},
        {"no rights, --elevated alone: refusal, no relaunch", false, {"--elevated"}, true, false, 0, 1},
        {"flags are case-sensitive", false, {"--NO-ELEVATE"}, true, false, 1, 0},
    };
    for (const AdminCase& c : cases) {
        Args args{"corvelin"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        // Fresh for each row, and declared before the callbacks that capture them by reference.
        int relaunches = 0, refusals = 0;
        Args relaunched_with;
        corvelin::Elevation how;
        how.is_admin = [&] { return c.admin; };
        how.relaunch = [&](const Args& a) {
            ++relaunches;
            relaunched_with = a;
            return c.relaunch_starts;
        };
        how.refuse = [&] { ++refusals; };
        EXPECT_EQ(corvelin::require_admin(args, how), c.result) << c.what;
        EXPECT_EQ(relaunches, c.relaunches) << c.what;
        EXPECT_EQ(refusals, c.refusals) << c.what;
        // The relaunch must receive the full list with the program name still first, the form
        // relaunch_parameters takes.
        if (relaunches) {
            EXPECT_EQ(relaunched_with, args) << c.what;
        }
    }
}

// The only element is --no-elevate in the program's place. Read as a flag it would give true, as
// in the table; skipped, it leads to the relaunch and false.
TEST(RequireAdmin, TheProgramNameIsNoFlag) {
    corvelin::Elevation how;
    how.is_admin = [] { return false; };
    how.relaunch = [](const Args&) { return true; };
    // FAIL returns from the function it stands in, which must return void, as this lambda does.
    how.refuse = [] { FAIL() << "refused"; };
    EXPECT_FALSE(corvelin::require_admin({"--no-elevate"}, how));
}

TEST(Refusal, NamesTheApplicationInCornerBrackets) {
    EXPECT_EQ(
        corvelin::refusal_text(),
        "「霽川-印表機一鍵修復」要重新啟動列印服務、清除卡住的列印工作，必須以「系統管理員」身分執行。\n\n"
        "請在檔案上按右鍵 →「以系統管理員身分執行」。");
    EXPECT_STREQ(corvelin::REFUSAL_TITLE, "需要系統管理員");
}

TEST(Refusal, IsOneErrorBoxThroughTheDialogSet) {
    // Qt needs its application object before any widget is built, and the error box is given a
    // parent widget.
    qt_app();
    std::vector<std::string> errors;
    corvelin::DialogSet set;  // every other box left empty: none may be used
    set.error = [&](QWidget* parent, const std::string& title, const std::string& text) {
        // The box must have a parent, but one that is not shown on screen.
        EXPECT_NE(parent, nullptr);
        EXPECT_FALSE(parent->isVisible());
        errors.push_back(title + "|" + text);
    };
    // Declared after errors and set, so it is destroyed before them, while what the callback
    // captured still exists.
    corvelin::ScopedDialogs scoped(set);
    corvelin::_refuse();
    // Comparing the whole list checks the count as well as the text: a second box would fail.
    EXPECT_EQ(errors, std::vector<std::string>{std::string(corvelin::REFUSAL_TITLE) + "|" +
                                               corvelin::refusal_text()});
}

// A file whose modification time is the given local date at noon.
class BuildSuffix : public ::testing::Test {
protected:
    void SetUp() override { dir_ = print_core::make_temp_dir("corvelin_test_"); }
    void TearDown() override { print_core::remove_tree(dir_); }

    // Each call rewrites and redates the same file, so a path returned earlier then carries the
    // newer date.
    fs::path file_dated(int year, int month, int day) {
        fs::path file = dir_ / "corvelin.exe";
        // The temporary stream closes at the end of this statement. Left open, it could write
        // later and replace the time set below.
        std::ofstream(file) << "x";
        std::tm local{};
        // std::tm counts years from 1900 and months from 0, so 2026-11-5 is stored as 126, 10, 5.
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = 12;
        // A negative value lets mktime work out whether daylight saving applies on that date; 0
        // would claim standard time and could shift the hour.
        local.tm_isdst = -1;
        const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
        // The file clock may count from another epoch than the system clock, so the time is
        // carried over as a distance from now. The two now() calls differ slightly, which cannot
        // change the date because the target is noon.
        fs::last_write_time(
            file, fs::file_time_type::clock::now() + std::chrono::duration_cast<fs::file_time_type::duration>(
                                                         when - std::chrono::system_clock::now()));
        return file;
    }

    fs::path dir_;
};

TEST_F(BuildSuffix, IsTheLocalDateWithoutLeadingZeros) {
    EXPECT_EQ(corvelin::_build_suffix(file_dated(2026, 11, 5)), "\u3000更新:2026-11-5");
    // Month and day both have one digit here, so padding in either would show.
    EXPECT_EQ(corvelin::_build_suffix(file_dated(2027, 1, 3)), "\u3000更新:2027-1-3");
    EXPECT_EQ(std::string(APP_NAME) + corvelin::_build_suffix(file_dated(2026, 11, 5)),
              "霽川-印表機一鍵修復\u3000更新:2026-11-5");
}

TEST_F(BuildSuffix, IsEmptyWhenTheTimeCannotBeRead) {
    // The folder exists but the file does not: the time comes back as no value, and the suffix is
    // then empty, not an error.
    EXPECT_FALSE(corvelin::_mtime(dir_ / "missing.exe"));
    EXPECT_EQ(corvelin::_build_suffix(dir_ / "missing.exe"), "");
}

TEST(AppTitle, IsTheNameAndThisProgramsDate) {
    // Without an argument the suffix is taken from the running program's own file. The order is
    // name, version, date.
    EXPECT_EQ(corvelin::APP_TITLE, std::string(APP_NAME) + corvelin::version_suffix() + corvelin::_build_suffix());
    // Only the start is fixed, so a change after "v1." does not break the test.
    EXPECT_TRUE(print_core::starts_with(corvelin::version_suffix(), "\u3000v1."));
    EXPECT_NE(corvelin::_build_suffix(), "");  // this test program's file is readable
    EXPECT_TRUE(fs::exists(corvelin::program_folder()));
}

}  // namespace
