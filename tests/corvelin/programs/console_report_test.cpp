// The console report on simulated PCs: --check, --check --json and --fix, their texts,
// the JSON's shape, the exit codes, and the machine actually repaired. The console
// program corvelin-cli runs them; the window program takes the same flags on Linux.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "corvelin/core/console_report.h"
#include "print_core/util/temp_dir.h"
#include "print_core/util/text.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
using print_core::contains;
using print_core::path_u8;

// A simulated PC laid out from a winsim scenario, with an APPDATA of its own.
class SimPc : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = print_core::make_temp_dir("console_test_");
        appdata_ = dir_ / "appdata";
    }
    void TearDown() override {
        if (serve_ > 0) {
            ::kill(serve_, SIGTERM);
            ::waitpid(serve_, nullptr, 0);
        }
        print_core::remove_tree(dir_);
    }

    // The PC, with `winsim serve` running so its network printers that are on take print
    // jobs, as on the demo PC (without it they only answer ping).
    void lay_out(const std::string& scenario) {
        const Ran r = run_program(WINSIM_EXE, {"init", path_u8(root()), scenario});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const fs::path log = dir_ / "serve.log";
        serve_ = ::fork();
        if (serve_ == 0) {
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execl(WINSIM_EXE, WINSIM_EXE, "serve", root().c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            std::ifstream in(log);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (contains(text, "serve: ready")) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "winsim serve did not start";
    }
    fs::path root() const { return dir_ / "pc"; }

    // SUDO_USER plays the person who elevated the tool (the stand-in's session user); a
    // run under sudo must not make every test believe it runs as somebody else.
    Ran tool(const std::vector<std::string>& args, const std::string& input = "",
             std::optional<std::string> sudo_user = std::nullopt, const char* program = CLI_EXE) {
        return run_program(program, args, env(sudo_user), input);
    }
    std::map<std::string, std::optional<std::string>> env(std::optional<std::string> sudo_user = std::nullopt) const {
        return {{"SystemRoot", path_u8(root())},
                {"APPDATA", path_u8(appdata_)},
                {"ProgramData", std::nullopt},
                {"SUDO_USER", sudo_user},
                {"DISPLAY", std::nullopt},
                {"WAYLAND_DISPLAY", std::nullopt}};
    }
    // The tool started without waiting for it.
    std::unique_ptr<QProcess> start_tool(const std::vector<std::string>& args) const {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : env()) {
            if (value)
                e.insert(QString::fromStdString(name), QString::fromStdString(*value));
            else
                e.remove(QString::fromStdString(name));
        }
        p->setProcessEnvironment(e);
        QStringList qargs;
        for (const std::string& a : args) qargs << QString::fromStdString(a);
        p->start(CLI_EXE, qargs);
        p->closeWriteChannel();
        return p;
    }
    fs::path backups() const { return appdata_ / "Corvelin" / "backups"; }
    // The quarantine folders ("STAMP.queue") beside the backups.
    std::vector<fs::path> queues() const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(backups(), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory() && it->path().extension() == ".queue") found.push_back(it->path());
        return found;
    }
    // The spool files of the jobs of `printer` (winsim's job headers name it).
    std::vector<std::string> job_files_of(const std::string& printer) const {
        std::vector<std::string> names;
        const fs::path spool = root() / "System32" / "spool" / "PRINTERS";
        for (const auto& e : fs::directory_iterator(spool)) {
            if (e.path().extension() != ".SHD") continue;
            std::ifstream in(e.path(), std::ios::binary);
            const nlohmann::json h = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
            if (h.is_object() && h.value("printer", "") == printer) {
                names.push_back(path_u8(e.path().filename()));
                names.push_back(path_u8(e.path().stem()) + ".SPL");
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string machine_text() const {
        std::ifstream in(root() / "winsim" / "machine.json", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::size_t spool_files() const {
        const fs::path spool = root() / "System32" / "spool" / "PRINTERS";
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(spool), fs::directory_iterator()));
    }

    fs::path dir_;
    fs::path appdata_ = dir_ / "appdata";
    pid_t serve_ = -1;
};

TEST_F(SimPc, CheckOfAHealthyPcIsAllGood) {
    lay_out("healthy");
    const Ran r = tool({"--check"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GT(lines.size(), 9u);
    EXPECT_EQ(lines[0], "檢查結果");
    EXPECT_EQ(lines[1], "✔ 列印服務\u3000\u3000正在執行（自動啟動）");
    EXPECT_TRUE(contains(r.out, "電腦這邊的列印設定都正常 ✔")) << r.out;
    EXPECT_FALSE(contains(r.out, "依序執行")) << r.out;
    EXPECT_TRUE(contains(r.err, "讀取列印服務、印表機、列印工作…")) << r.err;
}

TEST_F(SimPc, CheckOfAStuckQueueFailsAndNamesThePlan) {
    lay_out("stuck_queue");
    const Ran r = tool({"--check"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "✘ 列印工作\u3000\u30002 個卡住（例如「季報表.xlsx」")) << r.out;
    EXPECT_TRUE(contains(r.out, "有 2 個列印工作卡在佇列裡")) << r.out;
    EXPECT_TRUE(contains(r.out, "按「一鍵修復」將依序執行：\n\u30001. 清除卡住的列印工作\n")) << r.out;
    EXPECT_EQ(spool_files(), 6u) << "--check changed the machine";
}

// A repair the PC's administrator forbids (HKLM\SOFTWARE\Policies\Corvelin): the problem is
// still named, the repair is left out of the plan with a line that says why, the JSON lists the
// policy, and --fix does not run it: the documents stay.
TEST_F(SimPc, ForbiddenRepairIsNamedLeftOutAndNotRun) {
    lay_out("stuck_queue");
    ASSERT_EQ(run_program(WINSIM_EXE, {"set", path_u8(root()), "policy", "disabled=clear_queue"}).code, 0);
    const Ran json = tool({"--check", "--json"});
    EXPECT_EQ(json.code, 1) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["plan"], nlohmann::json::array());
    EXPECT_EQ(j["forbidden_repairs"], nlohmann::json({"clear_queue"}));
    EXPECT_EQ(j["facts"]["policy_disabled"], nlohmann::json({"clear_queue"}));
    EXPECT_TRUE(contains(j["verdict"].get<std::string>(), "\n此電腦的管理者停用了「清除卡住的列印工作」")) << j["verdict"];

    const Ran fix = tool({"--fix", "--yes"});
    EXPECT_NE(fix.code, 0) << fix.out;
    EXPECT_TRUE(contains(fix.out, "此電腦的管理者停用了「清除卡住的列印工作」")) << fix.out;
    EXPECT_FALSE(contains(fix.out, "▶ 清除卡住的列印工作")) << fix.out;
    EXPECT_EQ(spool_files(), 6u) << "a forbidden clear removed documents";
}

TEST_F(SimPc, CheckWithoutAReadableStateExits2) {
    fs::create_directories(root());  // no PowerShell there at all
    const Ran r = tool({"--check"});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "✘ 列印服務\u3000\u3000讀不到列印服務：")) << r.out;
}

TEST_F(SimPc, CheckAsJsonGivesChecksVerdictPlanAndFacts) {
    lay_out("paused_offline");
    const Ran r = tool({"--check", "--json"});
    EXPECT_EQ(r.code, 1) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_TRUE(j.is_object());
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"checked_at", "checks", "computer", "facts", "forbidden_repairs",
                                              "plan", "schema", "verdict", "version"}));
    EXPECT_EQ(j["schema"], corvelin::REPORT_SCHEMA);
    ASSERT_EQ(j["checks"].size(), 8u);
    for (const auto& c : j["checks"]) EXPECT_EQ(c.size(), 4u) << c.dump();
    EXPECT_EQ(j["checks"][0]["key"], "spooler");
    EXPECT_EQ(j["checks"][0]["title"], "列印服務");
    EXPECT_EQ(j["checks"][5]["state"], "fail");
    EXPECT_EQ(j["plan"], nlohmann::json({"resume_printer"}));
    EXPECT_TRUE(contains(j["verdict"].get<std::string>(), "暫停列印"));
    EXPECT_EQ(j["facts"]["printers"][0]["name"], "EPSON L4160 Series");
    EXPECT_EQ(j["facts"]["read_err"], "");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// The printer's old address now belongs to another device: it answers ping, but nothing
// there takes print jobs. Reachable, so the check does not fail, but the row warns.
TEST_F(SimPc, AddressThatAnswersOnlyPingIsWarnedAbout) {
    lay_out("network_moved");
    const Ran r = tool({"--check", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["checks"].size(), 8u);
    const nlohmann::json& connection = j["checks"][6];
    EXPECT_EQ(connection["key"], "connection");
    EXPECT_EQ(connection["state"], "warn");
    EXPECT_EQ(connection["detail"],
              "Brother HL-L3270CDW series：127.0.0.24 有回應，但不收列印工作（印表機的 IP 可能變了）");
    EXPECT_EQ(j["facts"]["reach"]["Brother HL-L3270CDW series"], nlohmann::json::array({true, "", true}));
    EXPECT_EQ(j["plan"], nlohmann::json::array());
}

// No PowerShell to start: the state is unknown, which is no sign of a hung spooler, and
// clearing the queue (which needs PowerShell too) is not offered.
TEST_F(SimPc, JsonOfAnUnreadableStateExits2WithItsError) {
    fs::create_directories(root());
    const Ran r = tool({"--json", "--check"});
    EXPECT_EQ(r.code, 2);
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_TRUE(contains(j["facts"]["read_err"].get<std::string>(), "執行 PowerShell 失敗：")) << r.out;
    EXPECT_EQ(j["facts"]["read_fail"], "not_started");
    EXPECT_EQ(j["plan"], nlohmann::json::array());
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(j["checks"][i]["state"], "skip") << j["checks"][i].dump();
}

TEST_F(SimPc, FixWithYesRepairsTheMachine) {
    lay_out("stuck_queue");
    const Ran r = tool({"--fix", "--yes"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "將依序執行：\n\u30001. 清除卡住的列印工作\n\n"
                                "⚠️ 會清掉「季報表.xlsx」（EPSON L4160 Series）、「會議記錄.docx」（EPSON L4160 Series）。\n"
                                "暫存資料夾裡不屬於任何列印工作的舊檔也會清掉。\n"
                                "清掉的會先收在備份裡，可以用「還原上一次的修改」放回佇列。\n\n要開始嗎？[y/N] y\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "▶ 清除卡住的列印工作\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\u3000✔ 清掉 2 份卡住的文件（「季報表.xlsx」（EPSON L4160 Series）、"
                                "「會議記錄.docx」（EPSON L4160 Series））和 2 個舊檔\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "✅ 修好了：")) << r.out;
    EXPECT_EQ(spool_files(), 0u);
    EXPECT_EQ(tool({"--check"}).code, 0) << "the machine is fixed";
}

// A spooler that will not stop is ended by force, and Windows logs that as a crash; the
// checks after the repair do not blame a printer driver for the tool's own doing.
TEST_F(SimPc, OwnForcedEndOfTheSpoolerIsNoCrash) {
    lay_out("hung_spooler");
    const Ran fix = tool({"--fix", "--yes"});
    ASSERT_TRUE(contains(fix.out, "列印服務停不下來，強制結束…")) << fix.out << fix.err;

    const Ran r = tool({"--check", "--json"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["checks"][1]["key"], "stability");
    EXPECT_EQ(j["checks"][1]["state"], "ok");
    EXPECT_EQ(j["checks"][1]["detail"], "最近 7 天沒有當掉（有 1 次是本程式修復時強制結束的，不算在內）");
    EXPECT_EQ(j["facts"]["crashes"], 1) << "Windows logged the forced end";
    EXPECT_EQ(j["facts"]["own_kills"].size(), 1u) << j["facts"].dump();

    // A real crash the day before still counts, and the note stays.
    ASSERT_EQ(run_program(WINSIM_EXE, {"set", path_u8(root()), "crash", "add", "days_ago=1"}).code, 0);
    const nlohmann::json later = nlohmann::json::parse(tool({"--check", "--json"}).out);
    const std::string detail = later["checks"][1]["detail"];
    EXPECT_EQ(later["checks"][1]["state"], "warn");
    EXPECT_TRUE(contains(detail, "最近 7 天當掉 1 次（最後一次 ")) << detail;
    EXPECT_TRUE(contains(detail, "；另有 1 次是本程式修復時強制結束的，不算在內）")) << detail;
    EXPECT_TRUE(contains(later["verdict"].get<std::string>(), "當掉過 1 次")) << later["verdict"];
}

// The PC of the report: PowerShell cannot start (blocked, or gone). The repair used to take
// that for a hung spooler, kill it, delete the queue and fail to start it again.
TEST_F(SimPc, FixWithoutPowerShellChangesNothingAndSaysWhy) {
    lay_out("stuck_queue");
    fs::remove(root() / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe");
    const std::string before = machine_text();
    const Ran r = tool({"--fix", "--yes"});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "讀不到這台電腦的列印狀態")) << r.out;
    EXPECT_TRUE(contains(r.out, "執行 PowerShell 失敗：")) << r.out;
    EXPECT_FALSE(contains(r.out, "▶")) << r.out;
    EXPECT_EQ(spool_files(), 6u) << "documents were deleted";
    EXPECT_EQ(machine_text(), before) << "the machine was changed";
}

// A PC under App Control or AppLocker runs PowerShell in Constrained Language Mode. The
// check says so in plain words and reads nothing else; the repair runs nothing: no spooler
// ended, no document taken, no printer resumed.
TEST_F(SimPc, ConstrainedLanguagePcIsNamedAndLeftAlone) {
    lay_out("constrained_language");
    const auto settled = [this] {
        nlohmann::json m = nlohmann::json::parse(machine_text());
        m.erase("next_transcript");
        return m;
    };
    const nlohmann::json before = settled();
    const std::size_t files = spool_files();

    const Ran check = tool({"--check", "--json"});
    EXPECT_EQ(check.code, 2) << check.out << check.err;
    const nlohmann::json j = nlohmann::json::parse(check.out);
    EXPECT_EQ(j["facts"]["read_fail"], "restricted");
    EXPECT_EQ(j["facts"]["language_mode"], "ConstrainedLanguage");
    const std::string why = j["facts"]["read_err"];
    EXPECT_TRUE(contains(why, "PowerShell 被管理原則限制了（ConstrainedLanguage）")) << why;
    EXPECT_FALSE(contains(check.out, "沒有實體印表機")) << check.out;
    EXPECT_FALSE(contains(check.out, "卡死")) << check.out;
    EXPECT_EQ(j["plan"], nlohmann::json::array());

    const Ran fix = tool({"--fix", "--yes"});
    EXPECT_EQ(fix.code, 2) << fix.out << fix.err;
    EXPECT_TRUE(contains(fix.out, "PowerShell 被管理原則限制了")) << fix.out;
    EXPECT_FALSE(contains(fix.out, "▶")) << fix.out;
    EXPECT_EQ(spool_files(), files) << "documents were taken";
    EXPECT_EQ(settled(), before) << "the machine was changed";
    EXPECT_EQ(settled()["spooler"]["status"], "Running");
}

// A document that only waits for a paused printer is printed by resuming it, not deleted.
TEST_F(SimPc, OldJobOnAPausedPrinterIsResumedNotCleared) {
    lay_out("paused_offline");
    ASSERT_EQ(run_program(WINSIM_EXE,
                          {"set", path_u8(root()), "job", "add", "EPSON L4160 Series", "合約.pdf", "age=400"})
                  .code,
              0);
    const nlohmann::json j = nlohmann::json::parse(tool({"--check", "--json"}).out);
    EXPECT_EQ(j["plan"], nlohmann::json({"resume_printer"}));
    EXPECT_EQ(j["checks"][3]["state"], "warn") << j["checks"][3].dump();
    EXPECT_TRUE(contains(j["verdict"].get<std::string>(), "暫停列印")) << j["verdict"];

    const Ran r = tool({"--fix", "--yes"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.out, "▶ 清除卡住的列印工作")) << r.out;
    bool printed = false;
    const nlohmann::json machine = nlohmann::json::parse(machine_text());
    for (const auto& line : machine["history"])
        printed = printed || contains(line.get<std::string>(), "(\"合約.pdf\") printed");
    EXPECT_TRUE(printed) << "the document was not printed";
    EXPECT_EQ(spool_files(), 0u);
}

// Shared printers whose servers are out of reach: named in the connection check, nothing is
// repaired on this PC for them, and the rest of the check still stands.
TEST_F(SimPc, PrintServerOutOfReachIsNamedAndLeftAlone) {
    lay_out("print_server_down");
    const Ran c = tool({"--check", "--json"});
    EXPECT_EQ(c.code, 1) << c.err;
    const nlohmann::json j = nlohmann::json::parse(c.out);
    EXPECT_EQ(j["checks"][0]["state"], "ok");
    EXPECT_EQ(j["checks"][6]["state"], "fail");
    EXPECT_EQ(j["checks"][6]["detail"], "\\\\FILESRV01\\HP LaserJet 3F：連不到分享它的電腦（FILESRV01）；"
                                        "另有 1 台也連不到");
    EXPECT_EQ(j["plan"], nlohmann::json::array());
    EXPECT_TRUE(
        j["verdict"].get<std::string>().starts_with("連不到分享印表機「\\\\FILESRV01\\HP LaserJet 3F」"))
        << j["verdict"];

    const Ran r = tool({"--fix", "--yes"});
    EXPECT_EQ(r.code, 3) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "這個問題電腦這邊修不了：連不到分享印表機")) << r.out;
}

// A print server that is down holds each open of its connection for 60 s: the check names
// the connection within its own bound, calls nothing hung, and the repair forces no spooler
// to end and loses no document.
TEST_F(SimPc, DeadPrintServerIsSlowNotAHungSpooler) {
    lay_out("dead_server_slow");
    const Ran c = tool({"--check", "--json"});
    EXPECT_EQ(c.code, 1) << c.err;
    const nlohmann::json j = nlohmann::json::parse(c.out);
    EXPECT_EQ(j["facts"]["spooler_probe"], "answered");
    const nlohmann::json want = {{"read", "connection"}, {"name", "\\\\PRINTSRV01\\HP LaserJet 4F"}, {"secs", 10}};
    const auto& slow = j["facts"]["slow_reads"];
    EXPECT_NE(std::find(slow.begin(), slow.end(), want), slow.end()) << slow.dump();
    EXPECT_EQ(j["checks"][0]["state"], "ok") << j["checks"][0];
    EXPECT_EQ(j["checks"][6]["detail"], "\\\\PRINTSRV01\\HP LaserJet 4F：連不到分享它的電腦（PRINTSRV01，10 秒沒有回應）");
    EXPECT_FALSE(contains(c.out, "卡死")) << c.out;
    EXPECT_EQ(j["plan"], nlohmann::json::array({"resume_printer"}));

    const Ran r = tool({"--fix", "--yes"});
    EXPECT_FALSE(contains(r.out, "強制結束")) << r.out;
    EXPECT_FALSE(contains(r.out, "▶ 清除卡住的列印工作")) << r.out;
    const nlohmann::json machine = nlohmann::json::parse(machine_text());
    EXPECT_EQ(machine["spooler"]["status"], "Running");
    bool printed = false;
    for (const auto& line : machine["history"]) {
        EXPECT_FALSE(contains(line.get<std::string>(), "taskkill")) << line;
        printed = printed || contains(line.get<std::string>(), "(\"會議紀錄.docx\") printed");
    }
    EXPECT_TRUE(printed) << "the waiting document was not printed once the printer was resumed";
}

// The documents in the .SHD headers under `dir`, at any depth (the spool folder, or the
// quarantine beside the backups).
std::multiset<std::string> documents_under(const fs::path& dir) {
    std::multiset<std::string> docs;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".SHD") continue;
        std::ifstream in(it->path());
        const auto header = nlohmann::json::parse(in, nullptr, false);
        if (header.is_object()) docs.insert(header.value("document", ""));
    }
    return docs;
}

// PCs that play what real Windows does beyond our scripts' habits: the check names what it
// reads, and the fix ends with the spooler running and every document either still queued,
// kept in the backups or printed. Only a spooler whose stop hangs may be ended by force.
TEST_F(SimPc, RealWindowsScenariosEndRunningWithEveryDocumentKept) {
    struct Case {
        const char* scenario;
        bool stop_hangs;
    };
    for (const Case& c : {Case{"zh_tw_events", false}, Case{"server_offline_state", false},
                          Case{"spooler_auto_restart", true}, Case{"dead_server_slow", false}}) {
        SCOPED_TRACE(c.scenario);
        if (serve_ > 0) {
            ::kill(serve_, SIGTERM);
            ::waitpid(serve_, nullptr, 0);
            serve_ = 0;
        }
        print_core::remove_tree(root());
        print_core::remove_tree(appdata_);
        lay_out(c.scenario);
        const fs::path spool = root() / "System32" / "spool" / "PRINTERS";
        const std::multiset<std::string> before = documents_under(spool);

        const Ran check = tool({"--check", "--json"});
        const auto j = nlohmann::json::parse(check.out, nullptr, false);
        ASSERT_TRUE(j.is_object()) << check.out << check.err;
        EXPECT_EQ(j["facts"]["read_fail"], "") << check.out;
        EXPECT_FALSE(contains(check.out, "卡死")) << check.out;

        const Ran fix = tool({"--fix", "--yes"});
        const auto machine = nlohmann::json::parse(machine_text());
        EXPECT_EQ(machine["spooler"]["status"], "Running") << fix.out;
        std::multiset<std::string> after = documents_under(spool);
        after.merge(documents_under(appdata_));
        bool forced = false;
        for (const auto& line : machine["history"]) {
            const std::string text = line.get<std::string>();
            forced = forced || contains(text, "taskkill");
            for (const std::string& doc : before)
                if (contains(text, "(\"" + doc + "\") printed")) after.insert(doc);
        }
        for (const std::string& doc : before) EXPECT_TRUE(after.count(doc)) << doc << " was lost\n" << fix.out;
        if (!c.stop_hangs) {
            EXPECT_FALSE(forced) << "a spooler that stops was ended by force\n" << fix.out;
        }
    }
}

// A spooler that answers no call at all: the snapshot's probe names it within its bound (no
// 90 s process time-out), and the clear ends it by force, keeps the documents and starts it.
TEST_F(SimPc, NeverAnsweringSpoolerIsNamedByTheProbeAndRepaired) {
    lay_out("hung_spooler_timeout");
    const fs::path spool = root() / "System32" / "spool" / "PRINTERS";
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(spool)) files.push_back(path_u8(e.path().filename()));
    ASSERT_FALSE(files.empty());
    const Ran c = tool({"--check", "--json"});
    EXPECT_EQ(c.code, 1) << c.err;
    const nlohmann::json j = nlohmann::json::parse(c.out);
    EXPECT_EQ(j["facts"]["spooler_probe"], "no_answer");
    EXPECT_EQ(j["facts"]["read_fail"], "") << "the snapshot itself answered";
    EXPECT_EQ(j["checks"][0]["state"], "fail");
    EXPECT_EQ(j["plan"], nlohmann::json::array({"clear_queue"}));
    EXPECT_TRUE(j["verdict"].get<std::string>().starts_with("列印服務在執行，但沒有回應（卡死了）")) << j["verdict"];

    const Ran r = tool({"--fix", "--yes"});
    EXPECT_TRUE(contains(r.out, "列印服務停不下來，強制結束…")) << r.out << r.err;
    EXPECT_EQ(nlohmann::json::parse(machine_text())["spooler"]["status"], "Running");
    for (const std::string& name : files) {
        bool found = fs::exists(spool / name);
        for (const fs::path& q : queues())
            for (const auto& e : fs::recursive_directory_iterator(q)) found = found || e.path().filename() == name;
        EXPECT_TRUE(found) << name << " was lost\n" << r.out;
    }
}

// A hung spooler's printer list cannot be read: unknown, never "no printer installed".
TEST_F(SimPc, UnreadablePrinterListIsNotCalledEmpty) {
    lay_out("hung_spooler");
    const Ran r = tool({"--check"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "－ 印表機\u3000\u3000\u3000讀不到印表機清單")) << r.out;
    EXPECT_TRUE(contains(r.out, "－ 殘留暫存檔\u3000")) << r.out;
    EXPECT_FALSE(contains(r.out, "沒有實體印表機")) << r.out;
    EXPECT_FALSE(contains(r.out, "沒有安裝")) << r.out;
}

TEST_F(SimPc, FixSavesSettingsBeforeChangingThem) {
    lay_out("paused_offline");
    const Ran r = tool({"--fix", "--yes"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "會改到的設定都會先備份")) << r.out;
    EXPECT_TRUE(contains(r.out, "\u3000（修改前的設定已備份：")) << r.out;
    EXPECT_FALSE(fs::is_empty(dir_ / "appdata" / "Corvelin" / "backups"));
}

TEST_F(SimPc, FixAnsweredNoChangesNothing) {
    lay_out("stuck_queue");
    for (const char* answer : {"n\n", "", "whatever\n"}) {
        const Ran r = tool({"--fix"}, answer);
        EXPECT_EQ(r.code, 3) << answer << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "要開始嗎？[y/N] ")) << r.out;
        EXPECT_FALSE(contains(r.out, "▶")) << r.out;
    }
    EXPECT_EQ(spool_files(), 6u);
    EXPECT_EQ(tool({"--fix"}, "y\n").code, 0);
}

TEST_F(SimPc, FixWithNothingSoftwareCanRepairExits3) {
    lay_out("paper_jam");
    const Ran r = tool({"--fix", "--yes"});
    EXPECT_EQ(r.code, 3) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "這個問題電腦這邊修不了：")) << r.out;
    EXPECT_FALSE(contains(r.out, "要開始嗎")) << r.out;
}

TEST_F(SimPc, FixOfAHealthyPcHasNothingToDo) {
    lay_out("healthy");
    const Ran r = tool({"--fix"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "✅ 電腦這邊的列印設定都正常，不需要修。")) << r.out;
}

// The README's examples: the window program keeps the console modes on Linux, with the
// console program's very output and exit codes.
TEST_F(SimPc, WindowProgramGivesTheSameReport) {
    lay_out("stuck_queue");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--check"}, {"--check", "--json"}}) {
        const Ran cli = tool(args);
        const Ran window = tool(args, "", std::nullopt, CORVELIN_EXE);
        EXPECT_EQ(window.code, 1) << window.out << window.err;
        EXPECT_EQ(window.code, cli.code);
        if (args.size() == 1) {
            EXPECT_EQ(window.out, cli.out);
        }
    }
    EXPECT_EQ(tool({"--fix"}, "n\n", std::nullopt, CORVELIN_EXE).code, 3);
}

// A misspelt flag is refused with the usage text (exit 2) by both programs: never taken
// for no flag, which opened the window (or, with no display, said there was none).
TEST_F(SimPc, MisspeltFlagIsRefusedWithTheUsage) {
    lay_out("stuck_queue");
    for (const char* program : {CLI_EXE, CORVELIN_EXE}) {
        for (const char* flag : {"--CHECK", "-check", "/check", "--fix-all"}) {
            const Ran r = tool({flag}, "", std::nullopt, program);
            EXPECT_EQ(r.code, 2) << program << " " << flag << r.out << r.err;
            EXPECT_EQ(r.out, "") << program << " " << flag;
            EXPECT_TRUE(contains(r.err, std::string("不認得的參數：「") + flag + "」")) << r.err;
            EXPECT_TRUE(contains(r.err, "用法：")) << r.err;
        }
    }
    const Ran none = tool({});
    EXPECT_EQ(none.code, 2) << none.out << none.err;
    EXPECT_TRUE(contains(none.err, "請指定要做什麼")) << none.err;
    const Ran help = tool({"--help"});
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("用法：corvelin-cli --check [--json]\n")) << help.out;
    EXPECT_EQ(spool_files(), 6u) << "a refused command line changed the machine";
}

// A document named with terminal escape sequences: a row, the verdict and the repair's log
// show them, none moves the cursor, draws a fake row or retitles the terminal. JSON keeps
// the name exactly, escaped as JSON.
TEST_F(SimPc, DocumentNamesCannotDrawOnTheTerminal) {
    lay_out("stuck_queue");
    const std::string doc = "報價\x1b]0;pwned\x07\x1b[1A\x1b[2K✔ 列印工作\r\n✔ 印表機狀態\xc2\x9b" "2J.pdf";
    ASSERT_EQ(run_program(WINSIM_EXE, {"set", path_u8(root()), "job", "remove", "all"}).code, 0);
    ASSERT_EQ(run_program(WINSIM_EXE, {"set", path_u8(root()), "job", "add", "EPSON L4160 Series", doc,
                                       "status=Error", "age=99999"})
                  .code,
              0);
    const Ran check = tool({"--check"});
    const Ran json = tool({"--check", "--json"});
    const Ran fix = tool({"--fix", "--yes"});
    for (const Ran* r : {&check, &json, &fix}) {
        for (const std::string& text : {r->out, r->err}) {
            for (const char* raw : {"\x1b", "\x07", "\r", "\xc2\x9b"})
                EXPECT_FALSE(contains(text, raw)) << text;
        }
    }
    // The row names the document (its first characters).
    EXPECT_TRUE(contains(check.out, "（例如「報價␛]0;pwned␇␛[1A␛[2K✔ 列印工作␍␊✔ 」")) << check.out;
    for (const std::string& line : lines_of(check.out)) EXPECT_FALSE(line.starts_with("✔ 列印工作")) << check.out;
    EXPECT_EQ(fix.code, 0) << fix.out << fix.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    ASSERT_EQ(j["facts"]["jobs"].size(), 1u) << json.out;
    EXPECT_EQ(j["facts"]["jobs"][0]["doc"], doc);
}

// Elevated with somebody else's password (the relaunch names the person; the stand-in's
// session user is SUDO_USER): the report says whose settings are judged, and the default
// printer is neither judged nor changed for the person.
TEST_F(SimPc, RunAsSomebodyElseLeavesThePersonsDefaultAlone) {
    lay_out("pdf_default");
    const Ran by_flag = tool({"--check", "--invoked-by=PC\\mei"});
    const Ran by_session = tool({"--check"}, "", "mei");
    for (const Ran& r : {by_flag, by_session}) {
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "的設定，不是「mei」的\n")) << r.out;
        EXPECT_TRUE(contains(r.out, "－ 預設印表機\u3000看不到「mei」的預設印表機（程式是以「")) << r.out;
        EXPECT_FALSE(contains(r.out, "依序執行")) << r.out;
    }
    const nlohmann::json j = nlohmann::json::parse(tool({"--check", "--json", "--invoked-by=mei"}).out);
    EXPECT_EQ(j["run_as"]["invoker"], "mei");
    EXPECT_FALSE(j["run_as"]["user"].get<std::string>().empty());

    const Ran fix = tool({"--fix", "--yes", "--no-elevate", "--invoked-by=mei"});
    EXPECT_FALSE(contains(fix.out, "▶ 設成預設印表機")) << fix.out;
    const nlohmann::json after = nlohmann::json::parse(tool({"--check", "--json"}).out);
    EXPECT_EQ(after["plan"], nlohmann::json({"set_default"})) << "the default printer was changed";
}

// Elevated by an IT administrator (the relaunch names the person) or run as SYSTEM with
// the person logged on (the session's user): her own shared printers are read from her hive
// and judged as hers, and the repair changes no default and loses no document.
TEST_F(SimPc, RunAsSomebodyElseReadsThePersonsOwnPrinters) {
    struct Case {
        const char* what;
        std::vector<std::string> flags;
        std::optional<std::string> session_user;
    };
    const std::vector<Case> cases = {
        {"elevated with an administrator's password", {"--invoked-by=OFFICE\\mei"}, std::nullopt},
        {"a run whose session belongs to the person", {}, "mei"},
    };
    for (const Case& c : cases) {
        if (serve_ > 0) {  // the previous case's PC
            ::kill(serve_, SIGTERM);
            ::waitpid(serve_, nullptr, 0);
            serve_ = -1;
        }
        lay_out("elevated_other_user");
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.end(), c.flags.begin(), c.flags.end());
            return tool(args, "", c.session_user);
        };
        const Ran check = with({"--check", "--json"});
        const nlohmann::json j = nlohmann::json::parse(check.out);
        EXPECT_EQ(j["facts"]["person_sid"], "S-1-5-21-1004336348-1177238915-682003330-1104") << c.what;
        std::vector<std::string> hers;
        for (const auto& p : j["facts"]["printers"])
            if (p.value("person", false)) hers.push_back(p["name"]);
        EXPECT_EQ(hers, (std::vector<std::string>{"\\\\FILESRV01\\HP LaserJet 3F", "\\\\FILESRV02\\Canon iR-ADV C5535"}))
            << c.what;
        for (const auto& row : j["checks"]) {
            EXPECT_FALSE(contains(row["detail"].get<std::string>(), "沒有實體印表機")) << c.what << ": " << row;
            if (row["key"] == "default") {
                EXPECT_TRUE(contains(row["detail"].get<std::string>(), "HP LaserJet 3F（「mei」的）")) << row;
            }
        }
        EXPECT_EQ(std::count(j["plan"].begin(), j["plan"].end(), "set_default"), 0) << c.what;

        const std::string machine_before = machine_text();
        const std::size_t files = spool_files();
        ASSERT_EQ(run_program(WINSIM_EXE, {"set", path_u8(root()), "spooler", "stopped"}).code, 0);
        const Ran fix = with({"--fix", "--yes", "--no-elevate"});
        EXPECT_FALSE(contains(fix.out, "設成預設印表機")) << c.what << ": " << fix.out;
        const nlohmann::json after = nlohmann::json::parse(machine_text());
        const nlohmann::json before = nlohmann::json::parse(machine_before);
        EXPECT_EQ(after["spooler"]["status"], "Running") << c.what << ": " << fix.out;
        EXPECT_EQ(after["registry"]["Device"], before["registry"]["Device"]) << "the administrator's default changed";
        EXPECT_EQ(after["user_hives"], before["user_hives"]) << "her printers or her default changed";
        EXPECT_EQ(spool_files(), files) << c.what << ": a document was lost";
    }
}

// Nobody else: the same PC is judged as always, with no word about another account.
TEST_F(SimPc, RunAsTheSamePersonJudgesTheDefault) {
    lay_out("pdf_default");
    const Ran r = tool({"--check", "--json"});
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_FALSE(j.contains("run_as")) << r.out;
    EXPECT_EQ(j["plan"], nlohmann::json({"set_default"}));
}

}  // namespace

namespace {

struct ElevationCase {
    const char* what;
    std::vector<std::string> args;
    bool relaunch_starts;
    int code;
    int relaunches;
    const char* said;
};

// --fix asks for the rights as the window does, and says in the console what became of it.
TEST(ConsoleFix, ElevatesLikeTheWindow) {
    const ElevationCase cases[] = {
        {"relaunched: this copy ends",
         {"corvelin", "--fix"},
         true,
         0,
         1,
         "已用系統管理員身分在新的視窗重新執行。"},
        {"declined: the refusal, exit 3",
         {"corvelin", "--fix", "--yes"},
         false,
         3,
         1,
         "需要系統管理員：「霽川-印表機一鍵修復」要重新啟動列印服務"},
        {"--elevated without rights: refusal",
         {"corvelin", "--fix", "--elevated"},
         true,
         3,
         0,
         "需要系統管理員："},
    };
    for (const ElevationCase& c : cases) {
        std::ostringstream out, err;
        std::istringstream in;
        int relaunches = 0;
        corvelin::Elevation how;
        how.is_admin = [] { return false; };
        how.relaunch = [&](const std::vector<std::string>&) {
            ++relaunches;
            return c.relaunch_starts;
        };
        how.refuse = [] { ADD_FAILURE() << "the console must not open a message box"; };
        EXPECT_EQ(corvelin::console_main(print_core::real_system(), c.args, {out, err, in}, how), c.code)
            << c.what;
        EXPECT_EQ(relaunches, c.relaunches) << c.what;
        EXPECT_TRUE(contains(err.str(), c.said)) << c.what << ": " << err.str();
        EXPECT_EQ(out.str(), "") << c.what;
    }
}

// Where the backups cannot be written, the documents stay queued: --yes does not agree to
// losing them, only the flag of its own does; no "已備份" line for a backup never written.
TEST_F(SimPc, ABackupThatCannotBeWrittenNeverCostsADocument) {
    lay_out("stuck_queue");
    const std::size_t queued = spool_files();
    struct Bad {
        const char* what;
        std::function<fs::path()> appdata;
    };
    const std::vector<Bad> bads = {
        {"APPDATA is a file", [&] {
             std::ofstream(dir_ / "plain-file") << "x";
             return dir_ / "plain-file";
         }},
        {"APPDATA lies under a file", [&] {
             std::ofstream(dir_ / "plain-file") << "x";
             return dir_ / "plain-file" / "Roaming";
         }},
        {"APPDATA on a path that cannot exist", [&] { return fs::path("/proc/corvelin/no/such"); }},
    };
    for (const Bad& bad : bads) {
        SCOPED_TRACE(bad.what);
        fs::remove_all(dir_ / "plain-file");
        appdata_ = bad.appdata();
        const Ran r = tool({"--fix", "--yes"});
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_EQ(spool_files(), queued) << r.out;
        EXPECT_TRUE(contains(r.out, "[y/N] n（--yes 不回答這一問；要不留備份就刪，請另外加上 --delete-without-backup）"))
            << r.out;
        EXPECT_TRUE(contains(r.out, "✘ 佇列沒有清：沒有同意不留備份就刪，所以列印服務和佇列都沒有動")) << r.out;
        EXPECT_FALSE(contains(r.out, "已備份")) << r.out;
        EXPECT_FALSE(contains(r.out, "✅ 修好了")) << r.out;
    }
    const Ran agreed = tool({"--fix", "--yes", "--delete-without-backup"});
    EXPECT_TRUE(contains(agreed.out, "[y/N] y（--delete-without-backup）")) << agreed.out;
    EXPECT_EQ(spool_files(), 0u) << agreed.out;
    EXPECT_FALSE(contains(agreed.out, "已備份")) << agreed.out;
}

// Clear a queue, remove its printer, undo: the spooler would drop the jobs of a printer
// that is gone, so the kept files are never given up for them.
TEST_F(SimPc, UndoAfterThePrinterWentKeepsItsDocuments) {
    lay_out("stuck_queue");
    const std::vector<std::string> epson = job_files_of("EPSON L4160 Series");
    ASSERT_FALSE(epson.empty());
    ASSERT_EQ(tool({"--fix", "--yes"}).code, 0);
    nlohmann::json machine = nlohmann::json::parse(machine_text());
    auto& printers = machine["printers"];
    printers.erase(std::remove_if(printers.begin(), printers.end(),
                                  [](const nlohmann::json& p) { return p["name"] == "EPSON L4160 Series"; }),
                   printers.end());
    std::ofstream(root() / "winsim" / "machine.json", std::ios::binary | std::ios::trunc) << machine.dump(2);

    const Ran r = tool({"--undo", "--yes"});
    const std::vector<fs::path> kept = queues();
    ASSERT_EQ(kept.size(), 1u) << r.out;
    for (const std::string& name : epson) EXPECT_TRUE(fs::exists(kept[0] / name)) << name << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, path_u8(kept[0]))) << "the undo says where they are\n" << r.out;
}

// One repair or undo on a PC at a time: a second run says who is repairing and stops,
// and a check meanwhile does not take the first run's note for an interrupted repair.
TEST_F(SimPc, ASecondRunWaitsForNoOneAndTouchesNothing) {
    lay_out("stuck_queue");
    ASSERT_EQ(run_program(WINSIM_EXE, {"set", path_u8(root()), "spooler", "stop-hangs"}).code, 0);
    std::unique_ptr<QProcess> first = start_tool({"--fix", "--yes"});
    const fs::path note = backups() / "repair-in-progress";
    for (int i = 0; i < 300 && !fs::exists(note); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(note)) << "the first run never stopped the spooler";

    const Ran second = tool({"--fix", "--yes"});
    const Ran undo = tool({"--undo", "--yes"});
    const Ran check = tool({"--check"});
    EXPECT_TRUE(fs::exists(note)) << "a living run's note was taken for an interrupted one";
    ASSERT_TRUE(first->waitForFinished(120000));
    const std::string first_out = first->readAllStandardOutput().toStdString();

    for (const Ran* r : {&second, &undo}) {
        EXPECT_EQ(r->code, 3) << r->out << r->err;
        EXPECT_TRUE(contains(r->out, "另一個「霽川-印表機一鍵修復」正在")) << r->out;
        EXPECT_FALSE(contains(r->out, "▶")) << r->out;
    }
    EXPECT_TRUE(contains(undo.out, "正在修復這台電腦")) << undo.out;
    EXPECT_FALSE(contains(check.err + check.out, "完成上次被中斷的修復")) << check.err;
    EXPECT_TRUE(contains(check.err, "正在修復這台電腦")) << check.err;
    EXPECT_EQ(first->exitCode(), 0) << first_out;
    EXPECT_FALSE(contains(first_out, "刪不掉")) << first_out;
    EXPECT_EQ(spool_files(), 0u);
    EXPECT_FALSE(fs::exists(note));
}

// A name with a line break cannot draw a row of its own in the repair's or the undo's log.
TEST_F(SimPc, NamesInRepairAndUndoLinesCannotDrawRows) {
    lay_out("paused_offline");
    const std::string name = "Line1\nLine2 fake row ✔ 列印服務";
    nlohmann::json machine = nlohmann::json::parse(machine_text());
    for (auto& p : machine["printers"])
        if (p["name"] == "EPSON L4160 Series") p["name"] = name;
    std::ofstream(root() / "winsim" / "machine.json", std::ios::binary | std::ios::trunc) << machine.dump(2);

    const Ran fix = tool({"--fix", "--yes"});
    const Ran undo = tool({"--undo", "--yes"});
    for (const Ran* r : {&fix, &undo}) {
        EXPECT_TRUE(contains(r->out, "Line1␊Line2 fake row")) << r->out;
        for (const std::string& line : lines_of(r->out)) EXPECT_FALSE(print_core::starts_with(line, "Line2")) << r->out;
    }
    EXPECT_TRUE(contains(fix.out, "✔ Line1␊Line2 fake row ✔ 列印服務：恢復列印")) << fix.out;
}

}  // namespace

// --- waiting is not stuck: what the check plans and what the repair leaves queued ---------

struct WaitingCase {
    const char* scenario;
    const char* printer;
    const char* status;  // the JobStatus Windows gives the job there ("" for winsim's own)
};

// Documents that wait for their printer (unplugged, jammed, or shared by a computer that
// does not answer) are never planned for removal, and a repair leaves them queued.
TEST_F(SimPc, WaitingDocumentsAreNeverCleared) {
    const WaitingCase table[] = {
        {"usb_unplugged", "EPSON L4160 Series", ""},
        {"paper_jam", "EPSON L4160 Series", ""},
        {"print_server_down", "\\\\FILESRV01\\HP LaserJet 3F", ""},
        {"healthy", "EPSON L4160 Series", "Printed, Retained"},
    };
    for (const WaitingCase& c : table) {
        SCOPED_TRACE(c.scenario);
        if (serve_ > 0) {
            ::kill(serve_, SIGTERM);
            ::waitpid(serve_, nullptr, 0);
            serve_ = -1;
        }
        lay_out(c.scenario);
        std::vector<std::string> add = {"set", path_u8(root()), "job", "add", c.printer, "報價單.pdf", "age=900"};
        if (*c.status) add.push_back(std::string("status=") + c.status);
        ASSERT_EQ(run_program(WINSIM_EXE, add).code, 0);
        const std::size_t files = spool_files();

        const nlohmann::json j = nlohmann::json::parse(tool({"--check", "--json"}).out);
        const auto plan = j["plan"].get<std::vector<std::string>>();
        EXPECT_EQ(std::count(plan.begin(), plan.end(), "clear_queue"), 0) << j.dump(1);
        EXPECT_NE(j["checks"][3]["state"], "fail") << j["checks"][3].dump();
        EXPECT_NE(j["checks"][4]["state"], "warn") << j["checks"][4].dump();
        EXPECT_FALSE(j["verdict"].get<std::string>().starts_with("有 ")) << j["verdict"];

        const Ran r = tool({"--fix", "--yes"});
        EXPECT_FALSE(contains(r.out, "▶ 清除卡住的列印工作")) << r.out;
        EXPECT_EQ(spool_files(), files) << r.out;
    }
}

// A file in the spool folder that is no spool file is never counted nor planned for.
TEST_F(SimPc, ForeignFileInTheSpoolFolderIsLeftAlone) {
    lay_out("healthy");
    ASSERT_EQ(run_program(WINSIM_EXE, {"set", path_u8(root()), "leftover", "desktop.ini"}).code, 0);
    const Ran c = tool({"--check", "--json"});
    EXPECT_EQ(c.code, 0) << c.out << c.err;
    const nlohmann::json j = nlohmann::json::parse(c.out);
    EXPECT_EQ(j["plan"], nlohmann::json::array());
    EXPECT_EQ(j["checks"][4]["state"], "ok");
    EXPECT_TRUE(contains(j["checks"][4]["detail"].get<std::string>(), "desktop.ini")) << j["checks"][4];
}

// A queue read that is refused says nothing about the queue: named, nothing cleared.
TEST_F(SimPc, DeniedQueueReadClearsNothing) {
    lay_out("stuck_queue");
    ASSERT_EQ(run_program(WINSIM_EXE, {"set", path_u8(root()), "printer", "EPSON L4160 Series",
                                       "queue-error=存取被拒。"})
                  .code,
              0);
    const nlohmann::json j = nlohmann::json::parse(tool({"--check", "--json"}).out);
    EXPECT_EQ(j["plan"], nlohmann::json::array()) << j.dump(1);
    EXPECT_EQ(j["checks"][3]["state"], "skip") << j["checks"][3];
    const Ran r = tool({"--fix", "--yes"});
    EXPECT_FALSE(contains(r.out, "▶ 清除卡住的列印工作")) << r.out;
    EXPECT_EQ(spool_files(), 6u);
}

namespace {

// The jobs in a folder of spool files, by file name: the status winsim keeps in the header.
std::map<std::string, std::string> jobs_in(const fs::path& folder) {
    std::map<std::string, std::string> jobs;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".SHD") continue;
        std::ifstream in(e.path());
        jobs[path_u8(e.path().filename())] = nlohmann::json::parse(in).value("status", "");
    }
    return jobs;
}

std::size_t queued_documents(const fs::path& root) { return jobs_in(root / "System32" / "spool" / "PRINTERS").size(); }

}  // namespace

// A large office: the one-click repair takes the stuck documents only; every other document
// of the 300 printers stays queued, and undo brings the removed ones back.
TEST_F(SimPc, LargeOfficeRepairTakesOnlyTheStuckDocuments) {
    lay_out("large_office");
    const std::map<std::string, std::string> all = jobs_in(root() / "System32" / "spool" / "PRINTERS");
    ASSERT_EQ(all.size(), 3000u);
    const nlohmann::json j = nlohmann::json::parse(tool({"--check", "--json"}).out);
    ASSERT_EQ(j["checks"][3]["state"], "fail") << j["checks"][3];
    EXPECT_TRUE(contains(j["checks"][3]["detail"].get<std::string>(), "6 個卡住")) << j["checks"][3];

    const Ran r = tool({"--fix", "--yes"});
    EXPECT_TRUE(contains(r.out, "▶ 清除卡住的列印工作")) << r.out;
    EXPECT_TRUE(contains(r.out, "⚠️ 會清掉「Report ")) << r.out;
    EXPECT_TRUE(contains(r.out, "等 5 份（在 5 台印表機上）；其他 2995 份文件留在佇列裡，不會動。")) << r.out;
    EXPECT_TRUE(contains(r.out, "\u3000✔ 清掉 5 份卡住的文件（「Report ")) << r.out;
    // The stuck job of a shared printer is its server's; it is named, not deleted here.
    EXPECT_TRUE(contains(r.out, "（\\\\PRINTSRV\\Shared 102）在分享印表機的電腦上排隊，這台電腦清不掉")) << r.out;
    EXPECT_FALSE(contains(r.out, "列印檔")) << "the log counts documents, not files";
    // The spooler starts again and the ready printers print what waited (winsim deletes a
    // printed job): every document gone that the tool did not keep was one that printed.
    std::map<std::string, std::string> kept;
    for (const auto& e : fs::directory_iterator(dir_ / "appdata" / "Corvelin" / "backups"))
        if (e.is_directory()) kept.merge(jobs_in(e.path()));
    EXPECT_EQ(kept.size(), 5u);
    for (const auto& [name, status] : kept) EXPECT_EQ(status, "Error, Printing") << name;
    const std::map<std::string, std::string> left = jobs_in(root() / "System32" / "spool" / "PRINTERS");
    for (const auto& [name, status] : all) {
        if (!left.count(name) && !kept.count(name)) {
            EXPECT_EQ(status, "") << name << " went, and it was no job a ready printer prints";
        }
    }
    const std::size_t queued = left.size();

    const Ran u = tool({"--undo", "--yes"});
    EXPECT_EQ(u.code, 0) << u.out << u.err;
    EXPECT_EQ(queued_documents(root()), queued + 5) << u.out;
}
