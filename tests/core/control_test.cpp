#include "print_core/control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "print_core/platform.h"
#include "print_core/self_check.h"
#include "print_core/text.h"
#include "support/fake_system.h"

namespace print_core {
namespace {

using testing::FakeSystem;
using testing::LogLines;
namespace fs = std::filesystem;

const std::string IDSP = "\u3000";

// A spooler whose status polls answer from a list (the last answer repeats), and whose
// Start-Service prints `start_text`.
struct FakeSpooler {
    explicit FakeSpooler(std::deque<std::string> s, std::string start = "")
        : statuses(std::move(s)), start_text(std::move(start)) {}

    std::deque<std::string> statuses;
    std::string start_text;
    int status_polls = 0;

    FakeSystem::PsAnswer answer() {
        return [this](const std::string& script) -> RunResult {
            if (script == SPOOLER_STATUS_PS) {
                ++status_polls;
                std::string s = statuses.front();
                if (statuses.size() > 1) statuses.pop_front();
                return {0, s + "\r\n"};
            }
            if (script == START_SPOOLER_PS) return {1, start_text};
            return {0, ""};
        };
    }
};

using Cmd = std::vector<std::string>;
const Cmd KILL_SPOOLER = {"taskkill", "/F", "/IM", "spoolsv.exe"};
const Cmd KILL_ISOLATION = {"taskkill", "/F", "/IM", "PrintIsolationHost.exe"};

TEST(SpoolerStatus, TakesTheLastTrimmedLine) {
    struct Case {
        const char* why;
        std::string out;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"no output", "", ""},
        {"only blanks", "  \r\n \r\n", ""},
        {"plain", "Running\r\n", "Running"},
        {"warning before the state", "WARNING: slow\r\n\r\n  Stopped  \r\n\r\n", "Stopped"},
        {"time-out text is passed on", "逾時（超過 20 秒沒有回應）", "逾時（超過 20 秒沒有回應）"},
    };
    for (const Case& c : cases) {
        // A new FakeSystem for the case, so that scripts() and ps_timeouts() hold the one call of
        // this case. In the warning case the empty lines after the state are passed over and the
        // blanks round it cut, which leaves Stopped.
        FakeSystem sys([&](const std::string&) { return RunResult{0, c.out}; });
        EXPECT_EQ(spooler_status(), c.want) << c.why;
        EXPECT_EQ(sys.scripts(), std::vector<std::string>{"(Get-Service Spooler).Status"}) << c.why;
        EXPECT_EQ(sys.ps_timeouts(), std::vector<int>{20}) << c.why;
    }
}

TEST(StopSpooler, StopsAtOnceWithoutForceButStillEndsTheIsolationHost) {
    FakeSpooler spooler({"Stopped"});
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_TRUE(stop_spooler(log.fn()));
    EXPECT_EQ(sys.scripts().front(), "Stop-Service Spooler -Force -ErrorAction SilentlyContinue");
    EXPECT_EQ(sys.ps_timeouts().front(), 40);
    EXPECT_EQ(sys.cmds(), std::vector<Cmd>{KILL_ISOLATION});
    EXPECT_TRUE(sys.sleeps().empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"dim|" + IDSP + "列印服務：已停止"});
}

TEST(StopSpooler, OneThatNeverStopsIsKilledAfterTwentyPolls) {
    FakeSpooler spooler({"Running"});
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_FALSE(stop_spooler(log.fn()));
    EXPECT_EQ(spooler.status_polls, 21);  // 20 polls and the final reading
    EXPECT_EQ(sys.cmds(), (std::vector<Cmd>{KILL_SPOOLER, KILL_ISOLATION}));
    std::vector<double> sleeps(20, 1.0);
    sleeps.push_back(2.0);
    EXPECT_EQ(sys.sleeps(), sleeps);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"warn|" + IDSP + "列印服務停不下來，強制結束…",
                                                   "dim|" + IDSP + "列印服務：Running"}));
}

TEST(StopSpooler, KilledSpoolerThatEndsCountsAsStopped) {
    FakeSpooler spooler(std::deque<std::string>(20, "StopPending"));
    spooler.statuses.push_back("Stopped");
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_TRUE(stop_spooler(log.fn()));
    EXPECT_EQ(sys.cmds(), (std::vector<Cmd>{KILL_SPOOLER, KILL_ISOLATION}));
    EXPECT_EQ(log.lines.back(), "dim|" + IDSP + "列印服務：已停止");
}

TEST(StopSpooler, StoppedOnALaterPollSleepsOnlyBetweenPolls) {
    FakeSpooler spooler({"StopPending", "StopPending", "Stopped"});
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_TRUE(stop_spooler(log.fn()));
    EXPECT_EQ(sys.sleeps(), (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(sys.cmds(), std::vector<Cmd>{KILL_ISOLATION});
}

TEST(StopSpooler, EmptyFinalStatusIsShownAsQuestionMark) {
    FakeSpooler spooler({""});
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_FALSE(stop_spooler(log.fn()));
    EXPECT_EQ(log.lines.back(), "dim|" + IDSP + "列印服務：?");
}

TEST(StartSpooler, RunningReachedWhileStartServiceReportedAnErrorCountsAsStarted) {
    FakeSpooler spooler({"Stopped", "StartPending", "Running"}, "Start-Service : Service cannot be started");
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_TRUE(start_spooler(log.fn()));
    EXPECT_EQ(sys.scripts().front(), "Start-Service Spooler -ErrorAction Stop");
    EXPECT_EQ(sys.ps_timeouts().front(), 60);
    EXPECT_EQ(sys.sleeps(), (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(log.lines, std::vector<std::string>{"ok|" + IDSP + "✔ 列印服務已啟動"});
}

TEST(StartSpooler, PollThatTimesOutGivesTheTailOfTheStartText) {
    // 250 characters of which only the last 200 may be shown.
    std::string start_text = "  " + std::string(50, 'x') + std::string(200, 'y') + "\r\n";
    FakeSpooler spooler({"逾時（超過 20 秒沒有回應）"}, start_text);
    FakeSystem sys(spooler.answer());
    LogLines log;
    EXPECT_FALSE(start_spooler(log.fn()));
    EXPECT_EQ(spooler.status_polls, 15);
    EXPECT_EQ(sys.sleeps(), std::vector<double>(15, 1.0));
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"err|" + IDSP + "✘ 列印服務啟動失敗：" + std::string(200, 'y')});
}

class SpoolDir : public ::testing::Test {
protected:
    void SetUp() override { dir = _make_temp_dir("corvelin-spool-"); }
    void TearDown() override { _remove_tree(dir); }
    void write(const fs::path& p, const std::string& text = "x") {
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path dir;
};

TEST_F(SpoolDir, DeletesFilesAndLeavesSubfoldersAlone) {
    write(dir / "00001.SPL");
    write(dir / "00001.SHD");
    fs::create_directory(dir / "sub");
    write(dir / "sub" / "keep.tmp");
    LogLines log;
    ClearCounts c = clear_spool_dir(path_u8(dir), log.fn());
    EXPECT_EQ(c.deleted, 2);
    EXPECT_EQ(c.failed, 0);
    // A subfolder does not count among the other files that are reported, so the log stays empty.
    EXPECT_TRUE(log.lines.empty());
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        left.push_back(path_u8(fs::relative(e.path(), dir)));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"sub", path_u8(fs::path("sub") / "keep.tmp")}));
}

TEST(SpoolFileNames, OnlyTheSpoolersOwnFilesCount) {
    // The accepted form is an optional FP, one to eight digits and then SHD, SPL or TMP, in either
    // case: 1.SPL and 12345678.TMP are the shortest and the longest number here.
    for (const char* name : {"00001.SHD", "00001.SPL", "00017.spl", "FP00004.TMP", "fp00002.shd", "1.SPL",
                             "12345678.TMP"})
        EXPECT_TRUE(is_spool_file_name(name)) << name;
    // These miss the form by one step: nine digits, no digits after FP, a letter among the digits,
    // another extension, or something after the extension.
    for (const char* name : {"desktop.ini", "報告.docx", "00001", "00001.PDF", "A0001.SPL", "FP.SPL", ".SPL",
                             "123456789.SPL", "00001.SPL.part", "00001.SPL.bak", "FPX0001.TMP"})
        EXPECT_FALSE(is_spool_file_name(name)) << name;
}

TEST_F(SpoolDir, LeavesEverythingThatIsNotASpoolFileAndSaysSo) {
    for (const char* name : {"00001.SHD", "00001.SPL", "00017.SPL", "FP00004.TMP", "desktop.ini", "報告.docx",
                             "notes.txt", "zz.log"})
        write(dir / u8path(name));
    LogLines log;
    ClearCounts c = clear_spool_dir(path_u8(dir), log.fn());
    EXPECT_EQ(c.deleted, 4);
    EXPECT_EQ(c.failed, 0);
    // The count covers all four files while the text names the first three in sorted order; the
    // Chinese name sorts last by its bytes and falls under the ellipsis.
    EXPECT_EQ(log.lines, std::vector<std::string>{"dim|" + IDSP +
                                                  "資料夾裡另有 4 個不是列印檔的檔案，沒有動（desktop.ini、"
                                                  "notes.txt、zz.log…）"});
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(path_u8(e.path().filename()));
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"desktop.ini", "notes.txt", "zz.log", "報告.docx"}));
}

TEST_F(SpoolDir, AFolderOfOtherFilesIsNotTouched) {
    // The registry value pointing at somebody's Documents.
    for (int i = 0; i < 40; ++i) write(dir / u8path("合約 " + std::to_string(i) + ".docx"));
    LogLines log;
    // Without a single spool file the folder is taken for the wrong one: the line becomes a
    // warning that names the folder, not the dim note given when spool files were found beside
    // others.
    ClearCounts c = clear_spool_dir(path_u8(dir), log.fn());
    EXPECT_EQ(c.deleted, 0);
    EXPECT_EQ(c.failed, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(starts_with(log.lines[0], "warn|" + IDSP + path_u8(dir) + " 裡沒有列印檔，只有 40 個別的檔案（"))
        << log.lines[0];
    EXPECT_TRUE(contains(log.lines[0], "整個資料夾都沒有動")) << log.lines[0];
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 40);
}

TEST_F(SpoolDir, MoveFileNeverReplacesAFile) {
    write(dir / "a", "new");
    write(dir / "b", "old");
    // The result is an error code, so it can be compared with an errc value, and a false one means
    // success, as for the move to c below. After the refusal both files have to be as before.
    EXPECT_EQ(move_file(dir / "a", dir / "b"), std::errc::file_exists);
    std::ifstream in(dir / "b");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(fs::exists(dir / "a"));
    EXPECT_FALSE(move_file(dir / "a", dir / "c"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_TRUE(fs::exists(dir / "c"));
}

TEST_F(SpoolDir, MoveFileAcrossVolumesCopiesThenDeletes) {
    // /dev/shm is a volume of its own on most Linux machines.
    std::error_code ec;
    // The clock count makes the name differ from run to run, so a folder left by an earlier run
    // does not get in the way.
    fs::path other = fs::path("/dev/shm") / ("corvelin-move-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The call also returns false when the folder exists already; the test is then skipped rather
    // than run in a folder it did not make.
    if (!fs::create_directories(other, ec) || ec) GTEST_SKIP() << "no second volume here";
    write(other / "00001.SPL", std::string(100000, 'd'));
    EXPECT_FALSE(move_file(other / "00001.SPL", dir / "00001.SPL"));
    EXPECT_FALSE(fs::exists(other / "00001.SPL"));
    EXPECT_EQ(fs::file_size(dir / "00001.SPL"), 100000u);
    // A half-done copy must not stay beside the finished file under this name.
    EXPECT_FALSE(fs::exists(dir / "00001.SPL.part"));
    // This folder lies outside dir, so TearDown does not reach it.
    fs::remove_all(other, ec);
}

TEST_F(SpoolDir, MissingFolderLogsAnErrorAndCountsNothing) {
    std::string missing = path_u8(dir / "nope");
    LogLines log;
    ClearCounts c = clear_spool_dir(missing, log.fn());
    EXPECT_EQ(c.deleted, 0);
    EXPECT_EQ(c.failed, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(starts_with(log.lines[0], "err|" + IDSP + "讀不到 " + missing + "："));
    // The reason after the colon is the system's own text and varies, so the test asks merely that
    // there is one.
    EXPECT_GT(log.lines[0].size(), ("err|" + IDSP + "讀不到 " + missing + "：").size());
}

class EnvVars : public ::testing::Test {
protected:
    void set(const std::string& name, const std::optional<std::string>& value) {
        // The old value is saved before the change, and as an optional, so that a variable that
        // was absent is removed again and not left empty.
        saved.emplace_back(name, platform::get_env(name));
        if (value)
            platform::set_env(name, *value);
        else
            platform::unset_env(name);
    }
    void TearDown() override {
        // Restoring runs backwards because a name can be set twice, as SystemRoot is below: the
        // second entry holds the test's own first value, and the first entry, restored last, holds
        // the original.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                platform::set_env(it->first, *it->second);
            else
                platform::unset_env(it->first);
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(EnvVars, ExpandsSetReferencesAndKeepsUnsetOnesAsWritten) {
    set("CORVELIN_T_ROOT", "C:\\Windows");
    set("CORVELIN_T_EMPTY", "");
    set("CORVELIN_T_UNSET", std::nullopt);
    struct Case {
        const char* why;
        std::string in;
        std::string want;
    };
    // The name ends where its form says: after $ at the backslash, in braces at the closing brace,
    // so an x right behind it gives C:\Windowsx. A percent pair with nothing between and an
    // unclosed brace are no references and stay as written.
    const std::vector<Case> cases = {
        {"percent form", "%CORVELIN_T_ROOT%\\System32\\spool\\PRINTERS",
         "C:\\Windows\\System32\\spool\\PRINTERS"},
        {"dollar form", "$CORVELIN_T_ROOT\\spool", "C:\\Windows\\spool"},
        {"braced form", "${CORVELIN_T_ROOT}x", "C:\\Windowsx"},
        {"set but empty", "a%CORVELIN_T_EMPTY%b", "ab"},
        {"unset percent kept", "%CORVELIN_T_UNSET%\\x", "%CORVELIN_T_UNSET%\\x"},
        {"unset dollar kept", "$CORVELIN_T_UNSET\\x", "$CORVELIN_T_UNSET\\x"},
        {"unset braced kept", "${CORVELIN_T_UNSET}\\x", "${CORVELIN_T_UNSET}\\x"},
        {"lone percent", "100%", "100%"},
        {"double percent", "a%%b", "a%%b"},
        {"lone dollar", "a$ b$", "a$ b$"},
        {"unclosed brace", "${CORVELIN_T_ROOT", "${CORVELIN_T_ROOT"},
        {"no references", "D:\\Spool", "D:\\Spool"},
        {"two in a row", "%CORVELIN_T_ROOT%%CORVELIN_T_ROOT%", "C:\\WindowsC:\\Windows"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand_env_refs(c.in), c.want) << c.why;
}

TEST_F(EnvVars, DefaultSpoolDirFallsBackToSystemRoot) {
    // The stand-in has no registry, so the SystemRoot fallback is what answers here.
    if (platform::read_default_spool_directory()) GTEST_SKIP() << "registry value present";
    set("SystemRoot", "/sim/root");
    // The expected path is put together with fs::path as well, so the separator is that of the
    // platform the test runs on.
    EXPECT_EQ(default_spool_dir(), path_u8(u8path("/sim/root") / "System32" / "spool" / "PRINTERS"));
    set("SystemRoot", std::nullopt);
    EXPECT_EQ(default_spool_dir(), path_u8(u8path("C:\\Windows") / "System32" / "spool" / "PRINTERS"));
}

TEST(PrinterScripts, SetPrinterStateTextsAndQuoting) {
    // The first flag chooses between Pause and Resume and the second sets WorkOffline. The
    // typographic apostrophe is doubled too, because PowerShell lets it end a single-quoted string
    // just like the plain one.
    EXPECT_EQ(set_printer_state_script("O'Neil’s HP", true, false),
              "$w = Get-CimInstance Win32_Printer | Where-Object { $_.Name -eq 'O''Neil’’s HP' } | "
              "Select-Object -First 1\n"
              "if(-not $w){ throw '找不到這台印表機' }\n"
              "Set-CimInstance -InputObject $w -Property @{ WorkOffline = $false } -ErrorAction Stop\n"
              "$r = Invoke-CimMethod -InputObject $w -MethodName Pause -ErrorAction Stop\n"
              "'RV=' + $r.ReturnValue");
    std::string resume = set_printer_state_script("A", false, true);
    EXPECT_NE(resume.find("WorkOffline = $true }"), std::string::npos);
    EXPECT_NE(resume.find("-MethodName Resume -ErrorAction"), std::string::npos);
}

TEST(PrinterScripts, SetDefaultPrinterTexts) {
    const std::string key = "$k = 'HKCU:\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows'\n";
    EXPECT_EQ(set_default_printer_script("EPSON", 1),
              key +
                  "Set-ItemProperty -Path $k -Name LegacyDefaultPrinterMode -Value 1 -Type DWord "
                  "-ErrorAction Stop\n"
                  "$w = Get-CimInstance Win32_Printer | Where-Object { $_.Name -eq 'EPSON' } | Select-Object "
                  "-First 1\n"
                  "if(-not $w){ throw '找不到這台印表機' }\n"
                  "$r = Invoke-CimMethod -InputObject $w -MethodName SetDefaultPrinter -ErrorAction Stop\n"
                  "'RV=' + $r.ReturnValue");
    // With no name the script sets the mode alone and prints a fixed RV=0, so the same test for
    // success serves for both forms.
    EXPECT_EQ(set_default_printer_script("", 0),
              key +
                  "Set-ItemProperty -Path $k -Name LegacyDefaultPrinterMode -Value 0 -Type DWord "
                  "-ErrorAction Stop\n"
                  "'RV=0'");
    EXPECT_EQ(set_default_printer_script("", -1),
              key +
                  "Remove-ItemProperty -Path $k -Name LegacyDefaultPrinterMode -ErrorAction "
                  "SilentlyContinue\n'RV=0'");
    // A mode of 7 gives the same script as -1: it removes the value rather than writing the number
    // into the registry.
    EXPECT_EQ(set_default_printer_script("", 7), set_default_printer_script("", -1));
}

TEST(PrinterScripts, SuccessNeedsExitZeroAndReturnValueZero) {
    struct Case {
        const char* why;
        RunResult out;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"done", {0, "RV=0\r\n"}, true},
        {"method refused", {0, "RV=5\r\n"}, false},
        {"script threw after printing", {1, "RV=0\r\n找不到這台印表機"}, false},
        {"not found", {1, "找不到這台印表機\r\n"}, false},
    };
    for (const Case& c : cases) {
        FakeSystem sys([&](const std::string&) { return c.out; });
        // Called with the name alone, so this also pins the defaults: both flags false here, and
        // mode 1 for the default printer.
        OpResult state = set_printer_state("P");
        OpResult def = set_default_printer("P");
        EXPECT_EQ(state.ok, c.ok) << c.why;
        EXPECT_EQ(def.ok, c.ok) << c.why;
        // The text is the trimmed output in success and failure alike, so the reason for a failure
        // is there to be shown.
        EXPECT_EQ(state.text, trim(c.out.out)) << c.why;
        EXPECT_EQ(sys.ps_timeouts(), (std::vector<int>{40, 40})) << c.why;
        EXPECT_EQ(sys.scripts()[0], set_printer_state_script("P", false, false)) << c.why;
        EXPECT_EQ(sys.scripts()[1], set_default_printer_script("P", 1)) << c.why;
    }
}

TEST(PrinterScripts, ResultTextIsTheLast200Characters) {
    // 210 letters and a line break: the break has to be trimmed before the cut. Cutting first
    // would keep the break among the last 200 and leave 198 letters after trimming.
    std::string long_error = std::string(10, 'a') + std::string(200, 'b');
    FakeSystem sys([&](const std::string&) { return RunResult{1, long_error + "\r\n"}; });
    EXPECT_EQ(set_printer_state("P").text, std::string(200, 'b'));
}

TEST(DeviceName, TakesTheNameBeforeTheLastTwoCommas) {
    struct Case {
        std::optional<std::string> device;
        std::string want;
    };
    // The cut is made from the right because a printer name may contain commas: A,B,winspool,Ne00:
    // gives A,B. With fewer than two commas the whole text is the name, and an absent value gives
    // an empty one.
    const std::vector<Case> cases = {
        {"Brother HL-L3270CDW series,winspool,Ne02:", "Brother HL-L3270CDW series"},
        {"A,B,winspool,Ne00:", "A,B"},
        {"NoCommas", "NoCommas"},
        {"One,comma", "One,comma"},
        {",winspool,Ne00:", ""},
        {"", ""},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(device_name(c.device), c.want) << c.device.value_or("(absent)");
}

}  // namespace
}  // namespace print_core
