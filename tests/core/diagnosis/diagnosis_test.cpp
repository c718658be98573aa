// The diagnosis as one table: each case changes the base snapshot and states what must come
// out (states and details of the named checks, the plan, and the verdict).
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "print_core/diagnosis/diagnosis.h"
#include "shared/sample_facts.h"

namespace {

using namespace print_core;
using sample::base;
using sample::job;
using sample::pdf;
using sample::usb;
using Keys = std::vector<RepairId>;

const std::string ALL_NORMAL =
    "電腦這邊的列印設定都正常 ✔\n"
    "如果還是印不出來，看一下印表機本身：電源、紙匣有沒有紙、有沒有卡紙、墨水／碳粉、面板上的訊息。\n"
    "可以按「列印測試頁」確認電腦送得過去。";
const std::string STUCK_ONE =
    "有 1 個列印工作卡在佇列裡，後面的文件印不出來。\n"
    "建議「清除卡住的列印工作」：只清掉卡住的「報價單.pdf」（EPSON L4160 Series）。\n"
    "清掉的文件要重新按列印（會先收在備份裡，按「還原上一次的修改」可以放回佇列）。";
const std::string NOT_RUNNING = "列印服務沒在跑，讀不到";
const std::string NO_PHYSICAL = "沒有實體印表機";
const std::string NO_DATA = "讀不到資料，無法判斷";
const std::string NO_LIST = "讀不到印表機清單";
const std::string WONT_CLEAR = "清除佇列也沒有用，所以不會動到佇列裡的文件";

Job quote_job(const std::string& printer = "EPSON L4160 Series") {
    return job(printer, "報價單.pdf", "Error, Printing", "2026-11-05 09:00", 30);
}

void only(Facts& f, std::vector<Printer> printers) { f.printers = std::move(printers); }

// The states, short, for the table below.
constexpr CheckState OK = CheckState::ok;
constexpr CheckState WARN = CheckState::warn;
constexpr CheckState FAIL = CheckState::fail;
constexpr CheckState SKIP = CheckState::skip;

struct Expect {
    std::string key;
    CheckState state;
    std::optional<std::string> detail;  // unchecked when absent
};

struct Case {
    std::string name;
    std::function<void(Facts&)> change;
    std::vector<Expect> checks = {};
    std::optional<Keys> plan = std::nullopt;
    std::optional<std::string> verdict = std::nullopt;  // the whole verdict
    std::optional<std::string> begins = std::nullopt;
    std::vector<std::string> has = {};
    std::optional<std::string> ends = std::nullopt;
    bool no_fail = false;
};

// What gathering hands over when the snapshot could not be read at all.
void unreadable(Facts& f, const std::string& error, ReadFailure why) {
    f = Facts{};
    f.read_err = f.printer_err = error;
    f.read_fail = why;
}

// Every check but the spooler's is not judged when nothing was read.
std::vector<Expect> nothing_judged() {
    std::vector<Expect> out;
    for (std::size_t i = 1; i < CHECK_TITLES.size(); ++i) out.push_back({CHECK_TITLES[i].key, SKIP, NO_DATA});
    return out;
}

// A shared printer, as Windows lists a printer connection.
Printer shared(const std::string& server, const std::string& share, bool unanswered) {
    Printer p = usb("\\\\" + server + "\\" + share);
    p.port = p.name;
    p.type = "Connection";
    p.unanswered = unanswered;
    return p;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {.name = "Base",
         .change = [](Facts&) {},
         .checks = {{"spooler", OK, "正在執行（自動啟動）"},
                    {"stability", OK, "最近 7 天沒有當掉"},
                    {"printers", OK, "1 台：EPSON L4160 Series（另有 1 台虛擬印表機）"},
                    {"jobs", OK, "佇列是空的"},
                    {"spool", OK, "沒有"},
                    {"status", OK, "正常"},
                    {"connection", OK, "EPSON L4160 Series：USB"},
                    {"default", OK, "EPSON L4160 Series"}},
         .plan = Keys{},
         .verdict = ALL_NORMAL},
        // The disabled rule comes before the not-responding one.
        {.name = "SpoolerStoppedAndDisabled",
         .change =
             [](Facts& f) {
                 f.spooler = Spooler{"Stopped", "Disabled"};
                 f.printers.clear();
                 f.printer_err = "x";
             },
         .checks = {{"spooler", FAIL, "被停用了（已停止）"},
                    {"printers", SKIP, NOT_RUNNING},
                    {"jobs", SKIP, NOT_RUNNING},
                    {"spool", OK, "沒有"},
                    {"status", SKIP, NOT_RUNNING},
                    {"connection", SKIP, NOT_RUNNING},
                    {"default", SKIP, NOT_RUNNING}},
         .plan = Keys{RepairId::spooler_auto},
         .begins = "列印服務（Print Spooler）被停用了"},
        {.name = "SpoolerStopped",
         .change =
             [](Facts& f) {
                 f.spooler = Spooler{"Stopped", "Automatic"};
                 f.printers.clear();
             },
         .checks = {{"spooler", FAIL, "沒有在執行（已停止）"}, {"printers", SKIP, NOT_RUNNING}},
         .plan = Keys{RepairId::restart_spooler},
         .verdict = "列印服務沒有在執行，所以印不出來。建議「重新啟動列印服務」。"},
        {.name = "SpoolerStopPending",
         .change = [](Facts& f) { f.spooler = Spooler{"StopPending", "Automatic"}; },
         .checks = {{"spooler", FAIL, "卡在停止中"},
                    {"printers", OK, "1 台：EPSON L4160 Series（另有 1 台虛擬印表機）"},
                    {"jobs", SKIP, NOT_RUNNING},
                    {"status", OK, "正常"},
                    {"connection", OK, "EPSON L4160 Series：USB"},
                    {"default", OK, "EPSON L4160 Series"}},
         .plan = Keys{RepairId::clear_queue},
         .verdict = "列印服務卡住了（一直停在停止中）。建議「清除卡住的列印工作」：會強制重新啟動它。"},
        {.name = "SpoolerStartPending",
         .change = [](Facts& f) { f.spooler = Spooler{"StartPending", "Automatic"}; },
         .checks = {{"spooler", FAIL, "卡在啟動中"}},
         .plan = Keys{RepairId::clear_queue},
         .begins = "列印服務卡住了（一直停在啟動中）。"},
        {.name = "NoSpoolerRecord",
         .change =
             [](Facts& f) {
                 f.spooler.reset();
                 f.read_err = "逾時";
                 f.read_fail = ReadFailure::timed_out;
             },
         .checks = {{"spooler", FAIL, "讀不到列印服務：逾時"}},
         .plan = Keys{RepairId::clear_queue},
         .begins = "讀不到列印服務的狀態（可能卡死了）。"},
        // An empty answer says the spooler hangs; nothing else was read, so nothing else is
        // judged (not "no spool files", not "no crashes").
        {.name = "SnapshotUnanswered",
         .change =
             [](Facts& f) {
                 unreadable(f, "PowerShell 沒有回應（列印服務可能卡死了）", ReadFailure::no_answer);
                 f.spool_files = 6;
             },
         .checks = [] {
             auto c = nothing_judged();
             c.push_back({"spooler", FAIL, "讀不到列印服務：PowerShell 沒有回應（列印服務可能卡死了）"});
             return c;
         }(),
         .plan = Keys{RepairId::clear_queue},
         .begins = "讀不到列印服務的狀態（可能卡死了）。"},
        // Failures that say nothing about the spooler: no queue wipe (it needs PowerShell too).
        {.name = "PowerShellCannotStart",
         .change = [](Facts& f) { unreadable(f, "執行 PowerShell 失敗：存取被拒。", ReadFailure::not_started); },
         .checks = [] {
             auto c = nothing_judged();
             c.push_back({"spooler", FAIL, "讀不到列印服務：執行 PowerShell 失敗：存取被拒。"});
             return c;
         }(),
         .plan = Keys{},
         .begins = "讀不到這台電腦的列印狀態，沒辦法判斷哪裡有問題。\n原因：執行 PowerShell 失敗：存取被拒。\n",
         .has = {WONT_CLEAR, "安全軟體"}},
        {.name = "PowerShellBlockedByPolicy",
         .change =
             [](Facts& f) {
                 unreadable(f, "Cannot create type. Only core types are supported in this language mode.",
                            ReadFailure::error_output);
             },
         .checks = {{"spooler", FAIL,
                     "讀不到列印服務：Cannot create type. Only core types are supported in this language mode."},
                    {"jobs", SKIP, NO_DATA}},
         .plan = Keys{},
         .has = {WONT_CLEAR}},
        {.name = "AnswerUnparsable",
         .change = [](Facts& f) { unreadable(f, "讀不懂印表機資料", ReadFailure::unparsable); },
         .checks = {{"spooler", FAIL, "讀不到列印服務：讀不懂印表機資料"}},
         .plan = Keys{},
         .has = {WONT_CLEAR, "再按一次「開始檢查」"}},
        {.name = "ReadErrorCutTo150Chars",
         .change =
             [](Facts& f) {
                 f.spooler.reset();
                 f.read_err = std::string(100, 'a');
                 for (int i = 0; i < 100; ++i) f.read_err += "錯";
             },
         .checks = {{"spooler", FAIL, "讀不到列印服務：" + std::string(100, 'a') + [] {
                         std::string s;
                         for (int i = 0; i < 50; ++i) s += "錯";
                         return s;
                     }()}}},
        // A service that was not found: present with empty texts, so not rule 1.
        {.name = "SpoolerNotFound",
         .change = [](Facts& f) { f.spooler = Spooler{"", ""}; },
         .checks = {{"spooler", FAIL, "沒有在執行（?）"}},
         .plan = Keys{RepairId::restart_spooler}},
        {.name = "RunningButDisabled",
         .change = [](Facts& f) { f.spooler = Spooler{"Running", "Disabled"}; },
         .checks = {{"spooler", FAIL, "被停用了（執行中）"},
                    {"printers", OK, std::nullopt},
                    {"jobs", OK, "佇列是空的"},
                    {"default", OK, "EPSON L4160 Series"}},
         .plan = Keys{RepairId::spooler_auto}},
        {.name = "RunningManual",
         .change = [](Facts& f) { f.spooler = Spooler{"Running", "Manual"}; },
         .checks = {{"spooler", OK, "正在執行（Manual）"}},
         .plan = Keys{}},
        // A printer-management error: the list is unknown, the spooler is not called hung.
        {.name = "PrinterListUnreadable",
         .change =
             [](Facts& f) {
                 f.printers.clear();
                 f.printer_err = "存取被拒";
                 f.printer_err_id = "HRESULT 0x80070005,Get-Printer";
             },
         .checks = {{"spooler", FAIL, "在執行，但讀不到印表機清單：存取被拒"},
                    {"printers", SKIP, NO_LIST},
                    {"jobs", SKIP, NO_LIST},
                    {"status", SKIP, NO_LIST},
                    {"connection", SKIP, NO_LIST},
                    {"default", SKIP, NO_LIST}},
         .plan = Keys{},
         .begins = "列印服務在執行，但讀不到印表機清單，沒辦法判斷哪裡有問題。\n原因：存取被拒\n",
         .has = {WONT_CLEAR}},
        // The spooler's calls fail (a hung spooler): still hung, and the list is still not
        // called empty, nor the spool files leftovers.
        {.name = "PrinterListUnansweredByHungSpooler",
         .change =
             [](Facts& f) {
                 f.printers.clear();
                 f.printer_err = "The remote procedure call failed.";
                 f.printer_err_id = "HRESULT 0x800706BE,Get-Printer";
                 f.spool_files = 6;
             },
         .checks = {{"spooler", FAIL, "在執行，但沒有回應：The remote procedure call failed."},
                    {"stability", OK, "最近 7 天沒有當掉"},
                    {"printers", SKIP, NO_LIST},
                    {"jobs", SKIP, NO_LIST},
                    {"spool", SKIP, "6 個（讀不到佇列，分不出是不是舊檔）"},
                    {"status", SKIP, NO_LIST},
                    {"connection", SKIP, NO_LIST},
                    {"default", SKIP, NO_LIST}},
         .plan = Keys{RepairId::clear_queue},
         .verdict = "列印服務在執行，但沒有回應（卡死了）。建議「清除卡住的列印工作」。"},
        {.name = "StuckJobWithError",
         .change =
             [](Facts& f) {
                 f.jobs = {quote_job()};
                 f.spool_files = 2;
             },
         .checks = {{"jobs", FAIL, "1 個卡住（例如「報價單.pdf」2026-11-05 09:00，Error, Printing）"},
                    {"spool", OK, "2 個（屬於排隊中的工作）"}},
         .plan = Keys{RepairId::clear_queue},
         .verdict = STUCK_ONE},
        {.name = "StuckJobByAge",
         .change =
             [](Facts& f) {
                 f.jobs = {job("EPSON L4160 Series", "報價單.pdf", "", "2026-11-05 09:00", 900)};
             },
         .checks = {{"jobs", FAIL, "1 個卡住（例如「報價單.pdf」2026-11-05 09:00，等待中）"}}},
        {.name = "StuckJobWithoutDocOrTime",
         .change = [](Facts& f) { f.jobs = {job("EPSON L4160 Series", "", "Error", "", -1)}; },
         .checks = {{"jobs", FAIL, "1 個卡住（例如「?」，Error）"}}},
        {.name = "FreshJobQueued",
         .change =
             [](Facts& f) {
                 f.jobs = {job("EPSON L4160 Series", "報價單.pdf", "Spooling", "2026-11-05 09:00", 10)};
                 f.spool_files = 1;
             },
         .checks = {{"jobs", OK, "1 個排隊中（剛送出，還在處理）"}, {"spool", OK, "1 個（屬於排隊中的工作）"}},
         .plan = Keys{},
         .verdict = ALL_NORMAL},
        // Leftover files are not reported while the spooler is down: its queues are unknown.
        {.name = "SpoolFilesWhileStopped",
         .change =
             [](Facts& f) {
                 f.spooler = Spooler{"Stopped", "Automatic"};
                 f.printers.clear();
                 f.spool_files = 4;
             },
         .checks = {{"spool", OK, "4 個（列印服務沒在跑，分不出是不是舊檔）"}},
         .plan = Keys{RepairId::restart_spooler}},
        {.name = "JobListUnreadable",
         .change = [](Facts& f) { f.job_err = "x"; },
         .checks = {{"jobs", SKIP, "讀不到列印工作，無法判斷：x"}},
         .plan = Keys{},
         .verdict = "讀不到列印工作，沒辦法判斷佇列有沒有卡住。\n原因：x\n"
                    "所以不會動到佇列裡的文件。可以按「開啟印表機設定」看看 Windows 讀不讀得到；"
                    "還是不行的話，請找 IT 人員看一下。"},
        // Cut by characters: a byte cut would split a CJK character.
        {.name = "LongDocNameCutTo30Chars",
         .change =
             [](Facts& f) {
                 std::string doc;
                 for (int i = 0; i < 40; ++i) doc += i < 30 ? "文" : "尾";
                 f.jobs = {job("EPSON L4160 Series", doc, "Error", "2026-11-05 09:00", 30)};
             },
         .checks = {{"jobs", FAIL, [] {
                         std::string s = "1 個卡住（例如「";
                         for (int i = 0; i < 30; ++i) s += "文";
                         return s + "」2026-11-05 09:00，Error）";
                     }()}}},
        {.name = "LeftoverSpoolFiles",
         .change =
             [](Facts& f) {
                 f.spool_files = 5;
                 f.spool_bytes = 3145728;
             },
         .checks = {{"spool", WARN, "佇列是空的，但資料夾裡還有 5 個舊檔（3.0 MB）"}},
         .plan = Keys{RepairId::clear_queue},
         .verdict = "列印暫存資料夾裡留著 5 個舊檔（之前卡住留下的）。新的文件也可能因此卡住。\n"
                    "建議「清除卡住的列印工作」把它們清掉；排隊中的文件不會動。"},
        {.name = "OnlyVirtualPrinter",
         .change = [](Facts& f) { only(f, {pdf(true)}); },
         .checks = {{"printers", FAIL, "沒有實體印表機（只有 Microsoft Print to PDF）"},
                    {"status", SKIP, NO_PHYSICAL},
                    {"connection", SKIP, NO_PHYSICAL},
                    {"default", SKIP, NO_PHYSICAL}},
         .plan = Keys{},
         .begins = "這台電腦沒有安裝實體印表機",
         .has = {"原廠網站"}},
        // Office copiers with XPS drivers are printers; only the XPS document writer is virtual.
        {.name = "CopierWithAnXpsDriverIsAPrinter",
         .change =
             [](Facts& f) {
                 Printer copier = usb("Canon iR-ADV C5535", "Normal", true);
                 copier.driver = "Canon iR-ADV C5535 PCL6 XPS";
                 Printer writer = pdf();
                 writer.name = "Microsoft XPS Document Writer";
                 writer.driver = "Microsoft XPS Document Writer v4";
                 only(f, {copier, writer});
             },
         .checks = {{"printers", OK, "1 台：Canon iR-ADV C5535（另有 1 台虛擬印表機）"},
                    {"default", OK, "Canon iR-ADV C5535"}},
         .verdict = ALL_NORMAL},
        {.name = "NoPrinterAtAll",
         .change = [](Facts& f) { only(f, {}); },
         .checks = {{"printers", FAIL, "沒有實體印表機（只有 沒有）"}}},
        {.name = "Paused",
         .change = [](Facts& f) { only(f, {usb("EPSON", "Paused", true)}); },
         .checks = {{"status", FAIL, "已暫停：EPSON"}},
         .plan = Keys{RepairId::resume_printer},
         .verdict = "印表機被設成「暫停列印」（EPSON），送出去的文件都會停在佇列裡。\n建議「恢復列印」。"},
        // A name is inserted as it is, even when it looks like a placeholder.
        {.name = "PausedPrinterNamedLikePlaceholder",
         .change = [](Facts& f) { only(f, {usb("HP %s %d", "Paused", true), usb("B", "Paused")}); },
         .checks = {{"status", FAIL, "已暫停：HP %s %d、B"}},
         .begins = "印表機被設成「暫停列印」（HP %s %d、B）"},
        {.name = "WorkOffline",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON", "Normal", true)});
                 f.printers[0].offline = true;
             },
         .checks = {{"connection", FAIL, "被設成「離線使用印表機」：EPSON"}},
         .plan = Keys{RepairId::resume_printer},
         .has = {"離線使用"}},
        {.name = "PaperJam",
         .change = [](Facts& f) { only(f, {usb("EPSON", "PaperJam", true)}); },
         .checks = {{"status", FAIL, "EPSON：卡紙"}},
         .plan = Keys{},
         .verdict = "印表機「EPSON」回報：卡紙：打開印表機的蓋子／後蓋，順著出紙方向把卡住的紙慢慢拉出來"
                    "（小紙屑也要清乾淨）\n這個要到印表機那邊處理，軟體修不了；處理好再按「開始檢查」。"},
        {.name = "TonerLowOnlyWarns",
         .change = [](Facts& f) { only(f, {usb("EPSON", "TonerLow", true)}); },
         .checks = {{"status", WARN, "EPSON：墨水／碳粉快用完了（還能印，但顏色可能變淡）"}},
         .plan = Keys{},
         // A warning names itself and the next step, never "all normal".
         .verdict = "印表機「EPSON」回報：墨水／碳粉快用完了（還能印，但顏色可能變淡）\n"
                    "還能印；請準備新的墨水匣或碳粉匣，印出來變淡時換上。",
         .no_fail = true},
        // A failing flag is preferred to an earlier warning one.
        {.name = "FailingFlagBeatsEarlierWarning",
         .change = [](Facts& f) { only(f, {usb("A", "TonerLow", true), usb("B", "PaperOut")}); },
         .checks = {{"status", FAIL, "B：沒有紙；另有 1 台也回報問題"}},
         .begins = "印表機「B」回報：沒有紙：把紙放進紙匣，對齊導板\n",
         .ends = "\n另外 A 也回報問題，看下面的印表機清單。"},
        {.name = "FlagsMatchCaseExactly",
         .change = [](Facts& f) { only(f, {usb("EPSON", "paperjam", true)}); },
         .checks = {{"status", OK, "正常"}}},
        {.name = "UsbOffline",
         .change = [](Facts& f) { only(f, {usb("EPSON", "Offline", true)}); },
         .checks = {{"connection", FAIL, "EPSON：電腦偵測不到（USB）"}},
         .plan = Keys{},
         .verdict = "電腦偵測不到 USB 印表機「EPSON」。\n1. 確認印表機有開機、USB 線兩頭插緊\n"
                    "2. 換一個 USB 孔，最好是主機「背面」的孔（前面的孔、延長線、USB 集線器常常供電不穩）\n"
                    "3. 換一條 USB 線試試\n印表機時有時無、印到一半斷掉，多半就是 USB 孔或線的問題。"},
        {.name = "WsdOffline",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON", "Offline", true)});
                 f.printers[0].port = "WSD-1234";
             },
         .checks = {{"connection", FAIL, "EPSON：離線（WSD）"}},
         .verdict = "印表機「EPSON」顯示離線。確認印表機有開機、線有接好，或關機 30 秒再開。"},
        {.name = "LocalPortOffline",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON", "Offline", true)});
                 f.printers[0].port = "LPT1:";
             },
         .checks = {{"connection", FAIL, "EPSON：離線"}},
         .verdict = "印表機「EPSON」顯示離線。確認印表機有開機、線有接好，或關機 30 秒再開。"},
        {.name = "NetworkUnreachable",
         .change =
             [](Facts& f) {
                 only(f, {usb("Brother", "Normal", true)});
                 f.printers[0].port = "IP_192.168.1.50";
                 f.ports.push_back(Port{"IP_192.168.1.50", "192.168.1.50", 9100, "RAW"});
                 f.reach["Brother"] = ReachResult{false, "192.168.1.50 沒有回應"};
             },
         .checks = {{"connection", FAIL, "Brother：192.168.1.50 沒有回應"}},
         .plan = Keys{},
         .begins = "連不到網路印表機「Brother」（192.168.1.50 沒有回應）。\n",
         .has = {"網路設定頁", "\n   再到 Windows 的印表機內容→連接埠改成新的 IP（或用原廠程式重新安裝）"}},
        // The Offline flag plays no part for network printers: the probe decides.
        {.name = "NetworkReachable",
         .change =
             [](Facts& f) {
                 only(f, {usb("Brother", "Offline", true)});
                 f.printers[0].port = "IP_192.168.1.50";
                 f.ports.push_back(Port{"IP_192.168.1.50", "192.168.1.50", 9100, "RAW"});
                 f.reach["Brother"] = ReachResult{true, ""};
             },
         .checks = {{"connection", OK, "Brother 連得到"}}},
        // Ping answers but no print port opens: most often the address went to another device.
        // Reachable, so nothing fails; a warning that names the address, and an unreachable
        // printer still goes first.
        {.name = "NetworkAnswersOnlyPing",
         .change =
             [](Facts& f) {
                 only(f, {usb("Brother", "Normal", true), usb("EPSON")});
                 f.printers[0].port = "IP_192.168.1.50";
                 f.ports.push_back(Port{"IP_192.168.1.50", "192.168.1.50", 9100, "RAW"});
                 f.reach["Brother"] = ReachResult{true, "", true};
             },
         .checks = {{"connection", WARN, "Brother：192.168.1.50 有回應，但不收列印工作（印表機的 IP 可能變了）"}},
         .plan = Keys{}},
        {.name = "NetworkUnreachableOutranksAnswersOnlyPing",
         .change =
             [](Facts& f) {
                 only(f, {usb("Brother", "Normal", true), usb("Canon")});
                 f.printers[0].port = "IP_192.168.1.50";
                 f.printers[1].port = "IP_192.168.1.51";
                 f.ports.push_back(Port{"IP_192.168.1.50", "192.168.1.50", 9100, "RAW"});
                 f.ports.push_back(Port{"IP_192.168.1.51", "192.168.1.51", 9100, "RAW"});
                 f.reach["Brother"] = ReachResult{true, "", true};
                 f.reach["Canon"] = ReachResult{false, "192.168.1.51 沒有回應"};
             },
         .checks = {{"connection", FAIL, "Canon：192.168.1.51 沒有回應"}},
         .begins = "連不到網路印表機「Canon」"},
        {.name = "NetworkNotProbed",
         .change =
             [](Facts& f) {
                 only(f, {usb("Brother", "Normal", true)});
                 f.printers[0].port = "IP_192.168.1.50";
                 f.ports.push_back(Port{"IP_192.168.1.50", "192.168.1.50", 9100, "RAW"});
             },
         .checks = {{"connection", OK, "正常"}},
         .verdict = ALL_NORMAL},
        {.name = "FourPrintersShowThreeNames",
         .change = [](Facts& f) { only(f, {usb("A", "Normal", true), usb("B"), usb("C"), usb("D")}); },
         .checks = {{"printers", OK, "4 台：A、B、C"}, {"connection", OK, "A：USB；B：USB；C：USB"}}},
        {.name = "ManagedVirtualDefaultOnePrinter",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON"), pdf(true)});
                 f.legacy_default = 0;
             },
         .checks = {{"default", WARN, "是「Microsoft Print to PDF」（按列印會存成檔案，不會印出來）；Windows 會自動換預設"}},
         .plan = Keys{RepairId::set_default},
         .verdict = "預設印表機是「Microsoft Print to PDF」：直接按列印的話會跳出存檔視窗或存成檔案，不會從印表機印出來。\n"
                    "原因：Windows 開了「讓 Windows 管理我的預設印表機」，會把最後用過的那台（例如存 PDF）變成預設。\n"
                    "建議把「EPSON」設成預設，並關掉自動管理。"},
        {.name = "VirtualDefaultSeveralPrinters",
         .change = [](Facts& f) { only(f, {usb("EPSON"), usb("HP"), pdf(true)}); },
         .checks = {{"default", WARN, "是「Microsoft Print to PDF」（按列印會存成檔案，不會印出來）"}},
         .plan = Keys{},
         .verdict = "預設印表機是「Microsoft Print to PDF」：直接按列印的話會跳出存檔視窗或存成檔案，不會從印表機印出來。\n"
                    "請在下面的印表機清單選要用的那台，再按「設成預設印表機」。"},
        {.name = "NoDefaultOnePrinter",
         .change = [](Facts& f) { only(f, {usb("EPSON")}); },
         .checks = {{"default", WARN, "沒有設定預設印表機"}},
         .plan = Keys{RepairId::set_default},
         .verdict = "沒有設定預設印表機。建議把「EPSON」設成預設。"},
        {.name = "NoDefaultTwoPrinters",
         .change = [](Facts& f) { only(f, {usb("EPSON"), usb("HP")}); },
         .checks = {{"default", WARN, "沒有設定預設印表機"}},
         .plan = Keys{},
         .verdict = ALL_NORMAL},
        // Elevated with an administrator's password: the default printer read is the
        // administrator's, so it is neither judged nor repaired for the worker.
        {.name = "RunAsAnotherAccountLeavesTheDefaultUnjudged",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON"), pdf(true)});
                 f.run_as = RunAs{"PC\\admin", "PC\\mei"};
             },
         .checks = {{"default", SKIP, "看不到「mei」的預設印表機（程式是以「admin」的身分執行）"}},
         .plan = Keys{},
         .verdict = ALL_NORMAL},
        {.name = "RunAsTheSameAccountInAnyCaseIsJudged",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON")});
                 f.run_as = RunAs{"PC\\Mei", "mei"};
             },
         .checks = {{"default", WARN, "沒有設定預設印表機"}},
         .plan = Keys{RepairId::set_default}},
        {.name = "ManagedDefaultIsFine",
         .change = [](Facts& f) { f.legacy_default = 0; },
         .checks = {{"default", OK, "EPSON L4160 Series（Windows 自動管理中）"}}},
        {.name = "Crashes",
         .change =
             [](Facts& f) {
                 f.crashes = 3;
                 f.crash_last = "2026-11-04 10:00";
             },
         .checks = {{"stability", WARN, "最近 7 天當掉 3 次（最後一次 2026-11-04 10:00）"}},
         .plan = Keys{},
         .verdict = "列印服務最近 7 天當掉過 3 次：多半是某台印表機的驅動程式有問題。\n"
                    "常常這樣的話，建議到印表機原廠網站下載最新的驅動程式重新安裝。",
         .no_fail = true},
        {.name = "CrashWithoutTime",
         .change = [](Facts& f) { f.crashes = 1; },
         .checks = {{"stability", WARN, "最近 7 天當掉 1 次（最後一次 ?）"}}},
        // The event Windows logs when the tool itself ended the spooler is no crash.
        {.name = "OwnKillIsNoCrash",
         .change =
             [](Facts& f) {
                 f.crashes = 1;
                 f.crash_last = "2026-11-05 09:00";
                 f.crash_events = {{"2026-11-05 01:00:30", "2026-11-05 09:00"}};
                 f.own_kills = {"2026-11-05 01:00:00"};
             },
         .checks = {{"stability", OK, "最近 7 天沒有當掉（有 1 次是本程式修復時強制結束的，不算在內）"}},
         .plan = Keys{},
         .verdict = ALL_NORMAL},
        // A minute either side of a kill is left out, a second more is not; the newest
        // counted crash is the one shown.
        {.name = "CrashesBesideOwnKills",
         .change =
             [](Facts& f) {
                 f.crashes = 3;
                 f.crash_last = "2026-11-05 08:59";
                 f.crash_events = {{"2026-11-05 00:59:00", "2026-11-05 08:59"},
                                   {"2026-11-04 02:01:01", "2026-11-04 10:01"},
                                   {"2026-11-03 08:00:00", "2026-11-03 16:00"}};
                 f.own_kills = {"2026-11-04 02:00:00", "2026-11-05 01:00:00", "not a time"};
             },
         .checks = {{"stability", WARN,
                     "最近 7 天當掉 2 次（最後一次 2026-11-04 10:01；另有 1 次是本程式修復時強制結束的，不算在內）"}},
         .plan = Keys{},
         .verdict = "列印服務最近 7 天當掉過 2 次：多半是某台印表機的驅動程式有問題。\n"
                    "常常這樣的話，建議到印表機原廠網站下載最新的驅動程式重新安裝。",
         .no_fail = true},
        // A snapshot without the events' times cannot tell them apart: all count.
        {.name = "OwnKillsWithoutEventTimes",
         .change =
             [](Facts& f) {
                 f.crashes = 2;
                 f.crash_last = "2026-11-05 09:00";
                 f.own_kills = {"2026-11-05 01:00:00"};
             },
         .checks = {{"stability", WARN, "最近 7 天當掉 2 次（最後一次 2026-11-05 09:00）"}}},
        // An old job that only waits for its printer: the printer's state is the cause, and
        // the queue is not cleared for it.
        {.name = "OldJobWaitsForPausedPrinter",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON", "Paused", true)});
                 f.jobs = {job("EPSON", "請假單.docx", "", "2026-11-05 09:00", 360)};
                 f.spool_files = 2;
             },
         .checks = {{"jobs", WARN, "1 個在等印表機恢復（EPSON）"},
                    {"spool", OK, "2 個（屬於排隊中的工作）"},
                    {"status", FAIL, "已暫停：EPSON"}},
         .plan = Keys{RepairId::resume_printer},
         .verdict = "印表機被設成「暫停列印」（EPSON），送出去的文件都會停在佇列裡。\n建議「恢復列印」。\n"
                    "佇列裡有 1 份文件在等印表機，不會被清掉；印表機好了就會接著印，不用重印。"},
        {.name = "OldJobWaitsForWorkOffline",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON", "Normal", true)});
                 f.printers[0].offline = true;
                 f.jobs = {job("EPSON", "a", "Spooling", "", 900)};
             },
         .checks = {{"jobs", WARN, "1 個在等印表機恢復（EPSON）"}},
         .plan = Keys{RepairId::resume_printer},
         .begins = "印表機被設成「離線使用印表機」（EPSON）"},
        {.name = "OldJobWaitsForUnpluggedUsb",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON", "Offline", true)});
                 f.jobs = {job("EPSON", "a", "", "", 900)};
             },
         .checks = {{"jobs", WARN, "1 個在等印表機恢復（EPSON）"}},
         .plan = Keys{},
         .begins = "電腦偵測不到 USB 印表機「EPSON」。"},
        {.name = "OldJobWaitsForPaperJam",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON", "PaperJam", true)});
                 f.jobs = {job("EPSON", "a", "Printing", "", 900)};
             },
         .checks = {{"jobs", WARN, "1 個在等印表機恢復（EPSON）"}},
         .plan = Keys{},
         .begins = "印表機「EPSON」回報：卡紙"},
        {.name = "OldJobWaitsForUnreachableNetworkPrinter",
         .change =
             [](Facts& f) {
                 only(f, {usb("Brother", "Normal", true)});
                 f.printers[0].port = "IP_192.168.1.50";
                 f.ports.push_back(Port{"IP_192.168.1.50", "192.168.1.50", 9100, "RAW"});
                 f.reach["Brother"] = ReachResult{false, "192.168.1.50 沒有回應"};
                 f.jobs = {job("Brother", "a", "", "", 900)};
             },
         .checks = {{"jobs", WARN, "1 個在等印表機恢復（Brother）"}},
         .plan = Keys{},
         .begins = "連不到網路印表機「Brother」"},
        // A printer-side cause explains a job's error words: resuming prints it, clearing
        // would lose it. Low toner holds nothing.
        {.name = "ErrorJobOnPausedPrinterWaits",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON", "Paused", true)});
                 f.jobs = {job("EPSON", "a", "Error", "", 900), job("EPSON", "b", "", "", 900)};
             },
         .checks = {{"jobs", WARN, "2 個在等印表機恢復（EPSON）"}},
         .plan = Keys{RepairId::resume_printer},
         .begins = "印表機被設成「暫停列印」（EPSON）",
         .has = {"佇列裡有 2 份文件在等印表機，不會被清掉"}},
        // Windows marks the waiting job of an unplugged or jammed printer in error.
        {.name = "UnpluggedUsbPrinterJobWaits",
         .change =
             [](Facts& f) {
                 f.printers[0].status = "Offline";
                 f.jobs = {job("EPSON L4160 Series", "報價單.pdf", "Error, Offline", "", 900)};
             },
         .checks = {{"jobs", WARN, "1 個在等印表機恢復（EPSON L4160 Series）"},
                    {"connection", FAIL, "EPSON L4160 Series：電腦偵測不到（USB）"}},
         .plan = Keys{},
         .begins = "電腦偵測不到 USB 印表機「EPSON L4160 Series」。",
         .has = {"佇列裡有 1 份文件在等印表機，不會被清掉"}},
        {.name = "JammedPrinterJobWaits",
         .change =
             [](Facts& f) {
                 f.printers[0].status = "PaperJam";
                 f.jobs = {job("EPSON L4160 Series", "報價單.pdf", "Error, Printing", "", 900)};
             },
         .checks = {{"jobs", WARN, std::nullopt}, {"status", FAIL, "EPSON L4160 Series：卡紙"}},
         .plan = Keys{},
         .begins = "印表機「EPSON L4160 Series」回報：卡紙"},
        {.name = "RetainedJobsAreNoProblem",
         .change =
             [](Facts& f) {
                 f.jobs = {job("EPSON L4160 Series", "a", "Printed, Retained", "", 86400),
                           job("EPSON L4160 Series", "b", "Printed, Retained", "", 7200)};
             },
         .checks = {{"jobs", OK, "2 個已印完、留在佇列裡（「保留列印過的文件」開著）"}},
         .plan = Keys{},
         .verdict = ALL_NORMAL},
        {.name = "LongJobOnPrinterAtWorkIsNoProblem",
         .change =
             [](Facts& f) {
                 f.printers[0].status = "Printing";
                 f.jobs = {job("EPSON L4160 Series", "300 頁報告.pdf", "Printing", "", 1800),
                           job("EPSON L4160 Series", "b", "", "", 1700)};
             },
         .checks = {{"jobs", OK, "2 個排隊中（剛送出，還在處理）"}},
         .plan = Keys{}},
        // A refused queue read says nothing about the queue: named, never cleared.
        {.name = "DeniedQueueReadIsNotJudged",
         .change = [](Facts& f) { f.job_err = "存取被拒。"; },
         .checks = {{"jobs", SKIP, "讀不到列印工作，無法判斷：存取被拒。"}},
         .plan = Keys{},
         .has = {"不會動到佇列裡的文件"}},
        {.name = "QueueReadUnansweredIsTheHungSignature",
         .change = [](Facts& f) { f.job_err = "The remote procedure call failed."; },
         .checks = {{"jobs", FAIL, "讀不到列印工作：The remote procedure call failed."}},
         .plan = Keys{RepairId::clear_queue}},
        // Spool files of a queue nobody could read are nobody's leftovers.
        {.name = "FilesOfAnUnansweredServerAreNoLeftovers",
         .change =
             [](Facts& f) {
                 Printer p = usb("\\\\SRV\\HP", "Normal");
                 p.type = "Connection";
                 p.port = p.name;
                 p.unanswered = true;
                 f.printers.push_back(p);
                 f.spool_files = 2;
                 f.spool_orphans = 2;
             },
         .checks = {{"spool", SKIP, "2 個（讀不到佇列，分不出是不是舊檔）"}},
         .plan = Keys{}},
        // Only spool files count; a foreign file is named and left alone.
        {.name = "ForeignFileInTheSpoolFolderIsLeftAlone",
         .change =
             [](Facts& f) {
                 f.spool_files = 0;
                 f.spool_orphans = 0;
                 f.spool_others = {"desktop.ini"};
             },
         .checks = {{"spool", OK, "沒有；另有 1 個別的檔案（desktop.ini），不是列印檔，不會動"}},
         .plan = Keys{},
         .verdict = ALL_NORMAL},
        {.name = "LeftoversBesideQueuedJobs",
         .change =
             [](Facts& f) {
                 f.jobs = {job("EPSON L4160 Series", "a", "", "", 10)};
                 f.spool_files = 4;
                 f.spool_orphans = 2;
                 f.spool_bytes = 2048;
             },
         .checks = {{"spool", WARN, "2 個舊檔不屬於任何列印工作（資料夾共 2.0 KB）"}},
         .plan = Keys{RepairId::clear_queue}},
        // Sources that could not be read are "not judged", never "none".
        {.name = "UnreadablePrinterDefaultsAreNotJudged",
         .change =
             [](Facts& f) {
                 f.cim_err = "Access denied";
                 for (Printer& p : f.printers) p.default_ = false;
             },
         .checks = {{"default", SKIP, "讀不到預設印表機，無法判斷：Access denied"}},
         .plan = Keys{}},
        {.name = "UnreadableEventLogIsNotJudged",
         .change = [](Facts& f) { f.crash_err = "Attempted to perform an unauthorized operation."; },
         .checks = {{"stability", SKIP, "讀不到事件記錄，無法判斷：Attempted to perform an unauthorized operation."}}},
        {.name = "UnreadableSpoolFolderIsNotJudged",
         .change = [](Facts& f) { f.spool_err = "Access to the path 'C:\\x' is denied."; },
         .checks = {{"spool", SKIP, "讀不到暫存資料夾，無法判斷：Access to the path 'C:\\x' is denied."}},
         .plan = Keys{}},
        {.name = "OldJobOnPrinterWithLowTonerIsStuck",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON", "TonerLow", true)});
                 f.jobs = {job("EPSON", "a", "", "", 900)};
             },
         .checks = {{"jobs", FAIL, "1 個卡住（例如「a」，等待中）"}},
         .plan = Keys{RepairId::clear_queue}},
        // A print server out of reach: named in the connection check, nothing to repair here.
        {.name = "SharedPrinterServerUnreachable",
         .change =
             [](Facts& f) {
                 f.printers.push_back(shared("FILESRV01", "HP LaserJet 3F", true));
                 f.printers.push_back(shared("FILESRV02", "Canon", false));
             },
         .checks = {{"jobs", OK, "佇列是空的"},
                    {"connection", FAIL, "\\\\FILESRV01\\HP LaserJet 3F：連不到分享它的電腦（FILESRV01）"}},
         .plan = Keys{},
         .begins = "連不到分享印表機「\\\\FILESRV01\\HP LaserJet 3F」的電腦（FILESRV01）。\n",
         .has = {"VPN", "清除佇列也沒有用"}},
        {.name = "SharedPrinterServerAnswers",
         .change = [](Facts& f) { f.printers.push_back(shared("FILESRV02", "Canon", false)); },
         .checks = {{"connection", OK, "EPSON L4160 Series：USB；\\\\FILESRV02\\Canon：共用（別台電腦分享的）"}},
         .plan = Keys{}},
        // Verdict: stuck jobs (1) before the paused printer (2); the plan keeps check order.
        // The paused printer's own job waits for it; the ready printer's is stuck.
        {.name = "StuckPausedOffline",
         .change =
             [](Facts& f) {
                 f.printers.push_back(usb("EPSON", "Paused"));
                 f.printers.back().offline = true;
                 f.jobs = {quote_job(), quote_job("EPSON")};
             },
         .checks = {{"jobs", FAIL, std::nullopt}, {"status", FAIL, std::nullopt}, {"connection", FAIL, std::nullopt}},
         .plan = Keys{RepairId::clear_queue, RepairId::resume_printer},
         .verdict = "有 1 個列印工作卡在佇列裡，後面的文件印不出來。\n"
                    "建議「清除卡住的列印工作」：只清掉卡住的「報價單.pdf」（EPSON L4160 Series），"
                    "其他 1 份文件留在佇列裡照常列印。\n"
                    "清掉的文件要重新按列印（會先收在備份裡，按「還原上一次的修改」可以放回佇列）。"
                    "\n\n另外：印表機被設成「暫停列印」（EPSON），送出去的文件都會停在佇列裡。"},
        // Equal priorities keep check order: printers before jobs.
        {.name = "OnlyVirtualWithStuckJob",
         .change =
             [](Facts& f) {
                 only(f, {pdf(true)});
                 f.jobs = {quote_job("Microsoft Print to PDF")};
             },
         .plan = Keys{RepairId::clear_queue},
         .begins = "這台電腦沒有安裝實體印表機",
         .ends = "\n\n另外：有 1 個列印工作卡在佇列裡，後面的文件印不出來。"},
        // Verdict by priority (paused 2 before spool 5), plan by check order.
        {.name = "PausedWithLeftoverFiles",
         .change =
             [](Facts& f) {
                 only(f, {usb("EPSON", "Paused", true)});
                 f.spool_files = 3;
                 f.spool_bytes = 1536;
             },
         .checks = {{"spool", WARN, "佇列是空的，但資料夾裡還有 3 個舊檔（1.5 KB）"}},
         .plan = Keys{RepairId::clear_queue, RepairId::resume_printer},
         .begins = "印表機被設成「暫停列印」（EPSON）",
         .ends = "\n\n另外：列印暫存資料夾裡留著 3 個舊檔（之前卡住留下的）。新的文件也可能因此卡住。"},
        // The probe of the local spooler got no answer: hung, and the clear ends it by force.
        {.name = "ProbeWithoutAnswerIsAHungSpooler",
         .change =
             [](Facts& f) {
                 f.printers.clear();
                 f.ports.clear();
                 f.spooler_probe = SpoolerProbe::no_answer;
                 f.slow_reads = {{SlowRead::Kind::printers, "", 5}, {SlowRead::Kind::jobs, "", 5}, {SlowRead::Kind::cim, "", 5}};
             },
         .checks = {{"spooler", FAIL, "在執行，但沒有回應（5 秒內連印表機的連接埠都讀不到）"},
                    {"printers", SKIP, NO_LIST},
                    {"jobs", SKIP, NO_LIST},
                    {"default", SKIP, NO_LIST}},
         .plan = Keys{RepairId::clear_queue},
         .verdict = "列印服務在執行，但沒有回應（卡死了）。建議「清除卡住的列印工作」：會強制重新啟動列印服務。"},
        // Connections that ran out of their bound while the spooler answered: their printers are
        // named, the default is unknown, and nothing calls the spooler hung or plans a clear.
        {.name = "SlowConnectionsAreNoHungSpooler",
         .change =
             [](Facts& f) {
                 Printer hp = shared("PRINTSRV01", "HP LaserJet 4F", true);
                 hp.port = hp.driver = hp.status = "";
                 f.printers.push_back(hp);
                 for (Printer& p : f.printers) p.default_ = false;
                 f.spooler_probe = SpoolerProbe::answered;
                 f.slow_reads = {{SlowRead::Kind::cim, "", 10}, {SlowRead::Kind::connection, hp.name, 10}};
             },
         .checks = {{"spooler", OK, "正在執行（自動啟動）"},
                    {"printers", OK, std::nullopt},
                    {"jobs", OK, "佇列是空的"},
                    {"connection", FAIL, "\\\\PRINTSRV01\\HP LaserJet 4F：連不到分享它的電腦（PRINTSRV01，10 秒沒有回應）"},
                    {"default", SKIP, "讀不到預設印表機：Windows 列出印表機超過 10 秒（多半是在等連不到的分享印表機）"}},
         .plan = Keys{},
         .begins = "連不到分享印表機「\\\\PRINTSRV01\\HP LaserJet 4F」的電腦（PRINTSRV01）。"},
        // The spooler answered the probe but not its list within the bound: slow, not hung.
        {.name = "SlowPrinterListIsNoHungSpooler",
         .change =
             [](Facts& f) {
                 f.printers.clear();
                 f.spooler_probe = SpoolerProbe::answered;
                 f.slow_reads = {{SlowRead::Kind::printers, "", 15}};
             },
         .checks = {{"spooler", WARN, "在執行，但印表機清單超過 15 秒還沒讀完"},
                    {"printers", SKIP, NO_LIST},
                    {"status", SKIP, NO_LIST}},
         .plan = Keys{},
         .begins = "列印服務有回應，但印表機清單超過 15 秒還沒讀完",
         .has = {"這不是卡死，不會強制重新啟動列印服務"}},
        {.name = "SlowQueueReadIsNoHungSpooler",
         .change =
             [](Facts& f) {
                 f.spooler_probe = SpoolerProbe::answered;
                 f.slow_reads = {{SlowRead::Kind::jobs, "", 15}};
                 f.spool_files = 2;
             },
         .checks = {{"spooler", WARN, "在執行，但列印工作超過 15 秒還沒讀完"},
                    {"jobs", SKIP, "讀列印工作超過 15 秒還沒讀完，無法判斷"},
                    {"spool", SKIP, std::nullopt}},
         .plan = Keys{}},
        // States of MS-RPRN 2.2.3.12 that once read as normal; the cmdlet writes the last two as
        // numbers (33554432 = ServerOffline, 67108864 = DriverUpdateNeeded).
        {.name = "ServerOfflineAsANumber",
         .change = [](Facts& f) { only(f, {usb("EPSON", "33554432", true)}); },
         .checks = {{"status", FAIL, "EPSON：分享它的電腦（列印伺服器）離線了"}},
         .plan = Keys{},
         .begins = "印表機「EPSON」回報：分享它的電腦（列印伺服器）離線了",
         .has = {"這台電腦這邊不用修，清除佇列也沒有用"}},
        {.name = "ServerUnknown",
         .change = [](Facts& f) { only(f, {usb("EPSON", "ServerUnknown", true)}); },
         .checks = {{"status", FAIL, "EPSON：找不到分享它的電腦（列印伺服器）"}},
         .plan = Keys{}},
        {.name = "NotAvailable",
         .change = [](Facts& f) { only(f, {usb("EPSON", "NotAvailable", true)}); },
         .checks = {{"status", FAIL, "EPSON：印表機現在不能用"}},
         .has = {"這個要到印表機那邊處理"}},
        {.name = "DriverUpdateNeededOnlyWarns",
         .change = [](Facts& f) { only(f, {usb("EPSON", "67108864", true)}); },
         .checks = {{"status", WARN, "EPSON：驅動程式需要更新"}},
         .plan = Keys{},
         .begins = "印表機「EPSON」回報：驅動程式需要更新",
         .has = {"還能印；有空時照上面的方法處理。"}},
        // Paused with a state the cmdlet has no name for: the pause still counts first.
        {.name = "PausedAndServerOfflineAsOneNumber",
         .change = [](Facts& f) { only(f, {usb("EPSON", "33554433", true)}); },
         .checks = {{"status", FAIL, "已暫停：EPSON"}},
         .plan = Keys{RepairId::resume_printer}},
        // LegacyDefaultPrinterMode absent: Windows 10 and 11 manage the default.
        {.name = "AbsentLegacyModeMeansWindowsManagesTheDefault",
         .change =
             [](Facts& f) {
                 f.printers = {usb("EPSON L4160 Series"), pdf(true)};
                 f.legacy_default = -1;
             },
         .checks = {{"default", WARN, "是「Microsoft Print to PDF」（按列印會存成檔案，不會印出來）；Windows 會自動換預設"}},
         .plan = Keys{RepairId::set_default},
         .has = {"原因：Windows 開了「讓 Windows 管理我的預設印表機」", "並關掉自動管理"}},
        {.name = "AbsentLegacyModeOnAGoodDefault",
         .change = [](Facts& f) { f.legacy_default = -1; },
         .checks = {{"default", OK, "EPSON L4160 Series（Windows 自動管理中）"}},
         .plan = Keys{}},
    };
    return table;
}

// The reasons the rules give, whatever the words: the checks named and the cause the verdict
// leads with.
struct Reasons {
    std::vector<std::pair<CheckId, Reason>> checks;
    std::optional<Reason> cause = std::nullopt;
};

const std::map<std::string, Reasons>& reasons() {
    static const std::map<std::string, Reasons> table = {
        {"Base",
         {{{CheckId::spooler, Reason::spooler_running},
           {CheckId::stability, Reason::stability_calm},
           {CheckId::printers, Reason::printers_listed},
           {CheckId::jobs, Reason::jobs_empty},
           {CheckId::spool, Reason::spool_none},
           {CheckId::status, Reason::normal},
           {CheckId::connection, Reason::connection_notes},
           {CheckId::default_printer, Reason::default_named}}}},
        {"SpoolerStoppedAndDisabled",
         {{{CheckId::spooler, Reason::spooler_disabled}, {CheckId::printers, Reason::not_running}},
          Reason::cause_spooler_disabled}},
        {"SpoolerStopped", {{{CheckId::spooler, Reason::spooler_stopped}}, Reason::cause_spooler_stopped}},
        {"SpoolerStopPending", {{{CheckId::spooler, Reason::spooler_pending}}, Reason::cause_spooler_pending}},
        {"PowerShellBlockedByPolicy", {{{CheckId::jobs, Reason::cannot_judge}}, Reason::cause_unread_ask_it}},
        {"AnswerUnparsable", {{{CheckId::spooler, Reason::spooler_unread}}, Reason::cause_unread_retry}},
        {"PrinterListUnreadable", {{{CheckId::spooler, Reason::spooler_list_refused}}, Reason::cause_list_refused}},
        {"StuckJobWithError", {{{CheckId::jobs, Reason::jobs_stuck}}, Reason::cause_stuck_jobs}},
        {"JobListUnreadable", {{{CheckId::jobs, Reason::jobs_unread}}, Reason::cause_jobs_unread}},
        {"LeftoverSpoolFiles", {{{CheckId::spool, Reason::spool_leftovers_empty_queue}}, Reason::cause_spool_leftovers}},
        {"OnlyVirtualPrinter", {{{CheckId::printers, Reason::printers_only_virtual}}, Reason::cause_no_physical}},
        {"Paused", {{{CheckId::status, Reason::status_paused}}, Reason::cause_paused}},
        {"WorkOffline", {{{CheckId::connection, Reason::connection_offline_mode}}, Reason::cause_offline_mode}},
        {"PaperJam", {{{CheckId::status, Reason::status_reported}}, Reason::cause_printer_fails}},
        {"TonerLowOnlyWarns", {{{CheckId::status, Reason::status_reported}}, Reason::cause_toner_low}},
        {"DriverUpdateNeededOnlyWarns", {{{CheckId::status, Reason::status_reported}}, Reason::cause_printer_warns}},
        {"ServerUnknown", {{{CheckId::status, Reason::status_reported}}, Reason::cause_server_state}},
        {"UsbOffline", {{{CheckId::connection, Reason::connection_problem}}, Reason::cause_usb_missing}},
        {"NetworkUnreachable", {{{CheckId::connection, Reason::connection_problem}}, Reason::cause_network_unreachable}},
        {"NetworkAnswersOnlyPing", {{{CheckId::connection, Reason::connection_warns}}, Reason::cause_ping_only}},
        {"SharedPrinterServerUnreachable",
         {{{CheckId::connection, Reason::connection_problem}}, Reason::cause_server_silent}},
        {"NoDefaultOnePrinter", {{{CheckId::default_printer, Reason::default_none}}, Reason::cause_no_default}},
        {"NoDefaultTwoPrinters", {{{CheckId::default_printer, Reason::default_none}}}},
        {"VirtualDefaultSeveralPrinters",
         {{{CheckId::default_printer, Reason::default_virtual}}, Reason::cause_virtual_default}},
        {"RunAsAnotherAccountLeavesTheDefaultUnjudged", {{{CheckId::default_printer, Reason::default_run_as}}}},
        {"Crashes", {{{CheckId::stability, Reason::stability_crashes}}, Reason::cause_crashes}},
        {"OwnKillIsNoCrash", {{{CheckId::stability, Reason::stability_calm}}}},
        {"ProbeWithoutAnswerIsAHungSpooler",
         {{{CheckId::spooler, Reason::spooler_no_probe_answer}}, Reason::cause_spooler_no_probe_answer}},
        {"SlowQueueReadIsNoHungSpooler", {{{CheckId::spooler, Reason::spooler_slow}}, Reason::cause_spooler_slow}},
        {"QueueReadUnansweredIsTheHungSignature",
         {{{CheckId::jobs, Reason::jobs_no_answer}}, Reason::cause_jobs_no_answer}},
        {"OldJobWaitsForPausedPrinter", {{{CheckId::jobs, Reason::jobs_waiting}}}},
    };
    return table;
}

// The cause the verdict leads with: the first of the lowest priority.
std::optional<Reason> leading_cause(const Findings& found) {
    const Cause* lead = nullptr;
    for (const Cause& c : found.causes)
        if (!lead || c.priority < lead->priority) lead = &c;
    return lead ? std::optional<Reason>(lead->what.reason) : std::nullopt;
}

void expect_reasons(const std::string& name, const Findings& found) {
    ASSERT_EQ(found.checks.size(), std::size(ALL_CHECKS));
    for (std::size_t i = 0; i < found.checks.size(); ++i) EXPECT_EQ(found.checks[i].check, ALL_CHECKS[i]);
    auto it = reasons().find(name);
    if (it == reasons().end()) return;
    for (const auto& [id, reason] : it->second.checks)
        EXPECT_EQ(finding(found, id).what.reason, reason) << check_key(id);
    if (it->second.cause) {
        EXPECT_EQ(leading_cause(found), it->second.cause);
    }
}

class Diagnosis : public testing::TestWithParam<Case> {};

TEST_P(Diagnosis, Judges) {
    const Case& c = GetParam();
    Facts f = base();
    c.change(f);
    const Evaluation e = evaluate(f);
    expect_reasons(c.name, judge(f));

    // Always the eight checks, in row order.
    ASSERT_EQ(e.checks.size(), CHECK_TITLES.size());
    for (std::size_t i = 0; i < e.checks.size(); ++i) {
        EXPECT_EQ(e.checks[i].key, CHECK_TITLES[i].key);
        EXPECT_EQ(e.checks[i].title, CHECK_TITLES[i].title);
    }
    for (const Expect& x : c.checks) {
        auto it = std::find_if(e.checks.begin(), e.checks.end(),
                               [&](const CheckResult& r) { return r.key == x.key; });
        ASSERT_NE(it, e.checks.end()) << x.key;
        EXPECT_EQ(it->state, x.state) << x.key << ": " << it->detail;
        if (x.detail) {
            EXPECT_EQ(it->detail, *x.detail) << x.key;
        }
    }
    if (c.plan) {
        EXPECT_EQ(e.plan, *c.plan);
    }
    if (c.verdict) {
        EXPECT_EQ(e.verdict, *c.verdict);
    }
    if (c.begins) {
        EXPECT_TRUE(e.verdict.starts_with(*c.begins)) << e.verdict;
    }
    if (c.ends) {
        EXPECT_TRUE(e.verdict.ends_with(*c.ends)) << e.verdict;
    }
    for (const std::string& part : c.has) EXPECT_NE(e.verdict.find(part), std::string::npos) << part;
    if (c.no_fail) {
        for (const CheckResult& r : e.checks) EXPECT_NE(r.state, FAIL) << r.key;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Diagnosis, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(CheckTitles, AreTheEightRowsInOrder) {
    const std::vector<std::pair<std::string, std::string>> want = {
        {"spooler", "列印服務"}, {"stability", "服務穩定度"}, {"printers", "印表機"},
        {"jobs", "列印工作"},    {"spool", "殘留暫存檔"},     {"status", "印表機狀態"},
        {"connection", "連線"},  {"default", "預設印表機"}};
    ASSERT_EQ(CHECK_TITLES.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(CHECK_TITLES[i].key, want[i].first);
        EXPECT_EQ(CHECK_TITLES[i].title, want[i].second);
    }
}

}  // namespace
