// The words of each reason. A pattern's "%s" and "%d" take the finding's values in order;
// the few reasons whose values are no words yet (a service state, a status flag, a port
// kind, a size, an account) are worded in _special.
#include "texts.h"

#include <algorithm>

#include "policy.h"
#include "print_core/model/classify.h"
#include "print_core/model/run_as.h"
#include "print_core/util/fill.h"
#include "print_core/util/text.h"

namespace print_core {

namespace {

// Turns findings into Chinese text. Each phrase takes a fixed pattern from _pattern and fills in
// its values, or is built in _special when there is no pattern; a value may itself hold a phrase,
// so the wording recurses through say. word makes one row for each check, and _verdict then ranks
// the causes and composes the summary. The overload that takes Facts passes that result on through
// apply_policy. Names from the PC go through the caller's ShowName on the way, and no state is
// kept between calls.
constexpr std::size_t LIST_NAMES = 3;  // names shown in a sentence before the rest is counted

// Macros rather than constants, because adjacent string literals join at compile time and _pattern
// can then return a plain pointer to the whole text.
#define CLEARING_WONT_HELP "這不是列印服務卡住，清除佇列也沒有用，所以不會動到佇列裡的文件。\n"
// Consumes the first two values, the printer and its flag, so text placed after it starts with the
// third. Its closing newline keeps the report a complete first line, which is what a second cause
// shows in the verdict.
#define REPORTED "印表機「%s」回報：%s\n"

// Ends in a newline because _verdict appends PRINT_TIPS directly behind it.
const std::string ALL_NORMAL = "電腦這邊的列印設定都正常 ✔\n";

// The fixed words of a reason; nullptr for those _special words.
const char* _pattern(Reason r) {
    // The order of the placeholders is a contract with the code that builds the phrase: moving one
    // in a sentence means moving its value there too. There is no default label, so a compiler
    // that checks enum switches can point out a reason left out here.
    switch (r) {
    // Empty but not null, so an unjudged check is worded as nothing by the pattern path and does
    // not fall through to _special.
    case Reason::unjudged: return "";
    case Reason::cannot_judge: return "讀不到資料，無法判斷";
    case Reason::not_running: return "列印服務沒在跑，讀不到";
    case Reason::no_list: return "讀不到印表機清單";
    case Reason::no_physical: return "沒有實體印表機";
    case Reason::normal: return "正常";
    case Reason::no_printer: return "沒有";
    case Reason::more_left_out: return "…";
    case Reason::read_jobs: return "列印工作";
    case Reason::read_printer_list: return "印表機清單";
    case Reason::job_waiting: return "等待中";
    case Reason::these_documents: return "這 %d 份";
    case Reason::spooler_unread: return "讀不到列印服務：%s";
    case Reason::spooler_no_probe_answer: return "在執行，但沒有回應（%d 秒內連印表機的連接埠都讀不到）";
    case Reason::spooler_list_refused: return "在執行，但讀不到印表機清單：%s";
    case Reason::spooler_silent: return "在執行，但沒有回應：%s";
    case Reason::spooler_slow: return "在執行，但%s超過 %d 秒還沒讀完";
    case Reason::stability_unread: return "讀不到事件記錄，無法判斷：%s";
    case Reason::stability_calm: return "最近 %d 天沒有當掉%s";
    // An optional note carries its own punctuation, so an empty value leaves no stray mark in the
    // main sentence. This one brings its brackets, since it follows the end of stability_calm.
    case Reason::stability_calm_own_note: return "（有 %d 次是本程式修復時強制結束的，不算在內）";
    case Reason::stability_crashes: return "最近 %d 天當掉 %d 次（最後一次 %s%s）";
    // Opens with a semicolon instead of brackets because it lands inside the brackets of
    // stability_crashes, right after the time of the last crash.
    case Reason::stability_crashes_own_note: return "；另有 %d 次是本程式修復時強制結束的，不算在內";
    case Reason::printers_only_virtual_unknown_person: return "這台電腦只有 %s；讀不到「%s」自己連的共用印表機";
    case Reason::printers_only_virtual: return "沒有實體印表機（只有 %s）";
    case Reason::printers_listed: return "%d 台：%s%s";
    case Reason::printers_virtual_note: return "（另有 %d 台虛擬印表機）";
    case Reason::jobs_slow: return "讀列印工作超過 %d 秒還沒讀完，無法判斷";
    case Reason::jobs_stuck: return "%d 個卡住（例如「%s」%s，%s）";
    case Reason::jobs_waiting: return "%d 個在等印表機恢復（%s）";
    case Reason::jobs_queued: return "%d 個排隊中（剛送出，還在處理）%s";
    case Reason::jobs_done_note: return "；%d 個已印完、留在佇列裡";
    case Reason::jobs_done: return "%d 個已印完、留在佇列裡（「保留列印過的文件」開著）";
    case Reason::jobs_empty: return "佇列是空的";
    case Reason::jobs_unread: return "讀不到列印工作，無法判斷：%s";
    case Reason::jobs_no_answer: return "讀不到列印工作：%s";
    case Reason::spool_unread: return "讀不到暫存資料夾，無法判斷：%s";
    case Reason::spool_none: return "沒有%s";
    case Reason::spool_spooler_stopped: return "%d 個（列印服務沒在跑，分不出是不是舊檔）%s";
    case Reason::spool_person_unknown: return "%d 個（可能有「%s」送往共用印表機的文件，不當成舊檔）%s";
    case Reason::spool_queues_unread: return "%d 個（讀不到佇列，分不出是不是舊檔）%s";
    case Reason::spool_of_jobs: return "%d 個（屬於排隊中的工作）%s";
    // The size must stay the second value here and in spool_leftovers: _said rewrites that
    // position from a raw byte count.
    case Reason::spool_leftovers_empty_queue: return "佇列是空的，但資料夾裡還有 %d 個舊檔（%s）%s";
    case Reason::spool_leftovers: return "%d 個舊檔不屬於任何列印工作（資料夾共 %s）%s";
    case Reason::spool_others_note: return "；另有 %d 個別的檔案（%s%s），不是列印檔，不會動";
    case Reason::status_paused: return "已暫停：%s";
    // The second value arrives as a status flag and is replaced by the short form of its tip in
    // _said.
    case Reason::status_reported: return "%s：%s%s";
    case Reason::status_also_note: return "；另有 %d 台也回報問題";
    case Reason::connection_offline_mode: return "被設成「離線使用印表機」：%s";
    case Reason::connection_problem: return "%s：%s%s";
    case Reason::connection_also_note: return "；另有 %d 台也連不到";
    // The address answers ping but opens no print port: typically the printer got a new
    // address and another device now has the old one, so nothing printed there arrives.
    case Reason::connection_ping_only: return "%s：%s 有回應，但不收列印工作（印表機的 IP 可能變了）";
    case Reason::connection_ping_only_also_note: return "；另有 %d 台也一樣";
    case Reason::connection_warns: return "%s%s";
    case Reason::connection_reached: return "%s 連得到";
    case Reason::connection_server_silent: return "連不到分享它的電腦（%s）";
    case Reason::connection_server_slow: return "連不到分享它的電腦（%s，%d 秒沒有回應）";
    case Reason::connection_usb_missing: return "電腦偵測不到（USB）";
    case Reason::connection_wsd_offline: return "離線（WSD）";
    case Reason::connection_offline: return "離線";
    case Reason::default_unread: return "讀不到預設印表機，無法判斷：%s";
    case Reason::default_slow: return "讀不到預設印表機：Windows 列出印表機超過 %d 秒（多半是在等連不到的分享印表機）";
    case Reason::default_none: return "沒有設定預設印表機%s";
    case Reason::default_virtual: return "是「%s」（按列印會存成檔案，不會印出來）%s%s";
    case Reason::default_virtual_managed_note: return "；Windows 會自動換預設";
    case Reason::default_named: return "%s%s%s";
    case Reason::default_managed_note: return "（Windows 自動管理中）";
    case Reason::default_whose_note: return "（「%s」的）";
    case Reason::cause_unread_retry:
        return "讀不到這台電腦的列印狀態，沒辦法判斷哪裡有問題。\n原因：%s\n" CLEARING_WONT_HELP
               "請再按一次「開始檢查」；還是一樣的話，請找 IT 人員看一下。";
    case Reason::cause_unread_ask_it:
        return "讀不到這台電腦的列印狀態，沒辦法判斷哪裡有問題。\n原因：%s\n" CLEARING_WONT_HELP
               "PowerShell 可能被公司的安全軟體或原則擋住了，請找 IT 人員看一下。";
    case Reason::cause_spooler_hung_unread:
        return "讀不到列印服務的狀態（可能卡死了）。建議「清除卡住的列印工作」：會強制重新啟動列印服務。";
    case Reason::cause_spooler_disabled:
        return "列印服務（Print Spooler）被停用了，所有印表機都不能用。\n"
               "可能是優化軟體或有人關掉的。建議改回「自動」並啟動。";
    case Reason::cause_spooler_stopped: return "列印服務沒有在執行，所以印不出來。建議「重新啟動列印服務」。";
    case Reason::cause_spooler_no_probe_answer:
        return "列印服務在執行，但沒有回應（卡死了）。建議「清除卡住的列印工作」：會強制重新啟動列印服務。";
    case Reason::cause_list_refused:
        return "列印服務在執行，但讀不到印表機清單，沒辦法判斷哪裡有問題。\n原因：%s\n" CLEARING_WONT_HELP
               "可以按「開啟印表機設定」看看 Windows 讀不讀得到；還是不行的話，請找 IT 人員看一下。";
    case Reason::cause_spooler_silent: return "列印服務在執行，但沒有回應（卡死了）。建議「清除卡住的列印工作」。";
    case Reason::cause_spooler_slow:
        return "列印服務有回應，但%s超過 %d 秒還沒讀完，所以這次沒辦法完整判斷。\n"
               "這不是卡死，不會強制重新啟動列印服務，也不會動到佇列裡的文件。\n"
               "請過一下再按「開始檢查」；常常這樣的話，請找 IT 人員看一下。";
    case Reason::cause_crashes:
        return "列印服務最近 %d 天當掉過 %d 次：多半是某台印表機的驅動程式有問題。\n"
               "常常這樣的話，建議到印表機原廠網站下載最新的驅動程式重新安裝。";
    case Reason::cause_no_physical:
        return "這台電腦沒有安裝實體印表機（只有 PDF 之類存成檔案的虛擬印表機）。\n"
               "請到印表機原廠網站下載驅動程式安裝；USB 印表機先接好、開機再裝。";
    case Reason::cause_stuck_jobs:
        return "有 %d 個列印工作卡在佇列裡，後面的文件印不出來。\n"
               "建議「清除卡住的列印工作」：只清掉卡住的%s%s。\n"
               "清掉的文件要重新按列印（會先收在備份裡，按「還原上一次的修改」可以放回佇列）。";
    case Reason::stuck_others_note: return "，其他 %d 份文件留在佇列裡照常列印";
    case Reason::cause_jobs_unread:
        return "讀不到列印工作，沒辦法判斷佇列有沒有卡住。\n原因：%s\n"
               "所以不會動到佇列裡的文件。可以按「開啟印表機設定」看看 Windows 讀不讀得到；"
               "還是不行的話，請找 IT 人員看一下。";
    case Reason::cause_jobs_no_answer:
        return "讀不到列印工作（佇列沒有回應，可能卡死了）。建議「清除卡住的列印工作」：會強制重新啟動列印服務。";
    case Reason::cause_spool_leftovers:
        return "列印暫存資料夾裡留著 %d 個舊檔（之前卡住留下的）。新的文件也可能因此卡住。\n"
               "建議「清除卡住的列印工作」把它們清掉；排隊中的文件不會動。";
    case Reason::cause_paused:
        return "印表機被設成「暫停列印」（%s），送出去的文件都會停在佇列裡。\n建議「恢復列印」。";
    case Reason::cause_toner_low: return REPORTED "還能印；請準備新的墨水匣或碳粉匣，印出來變淡時換上。%s";
    case Reason::cause_printer_warns: return REPORTED "還能印；有空時照上面的方法處理。%s";
    case Reason::cause_printer_fails: return REPORTED "這個要到印表機那邊處理，軟體修不了；處理好再按「開始檢查」。%s";
    case Reason::cause_server_state:
        return REPORTED "這台電腦這邊不用修，清除佇列也沒有用；那台電腦恢復後再按「開始檢查」。%s";
    // Starts with a newline so that it stands on a line of its own, and so that it drops out when
    // the cause is shown second and cut to its first line.
    case Reason::cause_also_reported: return "\n另外 %s 也回報問題，看下面的印表機清單。";
    case Reason::cause_offline_mode:
        return "印表機被設成「離線使用印表機」（%s），Windows 不會把文件送過去。\n建議「恢復列印」。";
    case Reason::cause_server_silent:
        return "連不到分享印表機「%s」的電腦（%s）。\n"
               "這台印表機是別台電腦（列印伺服器）分享出來的，現在那台電腦沒有回應：\n"
               "1. 不在公司的話，連上公司的網路或 VPN 再印\n"
               "2. 在公司的話，請 IT 人員確認那台電腦有開機、有連上網路\n"
               "這台電腦這邊不用修，清除佇列也沒有用。%s";
    case Reason::cause_usb_missing:
        return "電腦偵測不到 USB 印表機「%s」。\n"
               "1. 確認印表機有開機、USB 線兩頭插緊\n"
               "2. 換一個 USB 孔，最好是主機「背面」的孔（前面的孔、延長線、USB 集線器常常供電不穩）\n"
               "3. 換一條 USB 線試試\n"
               "印表機時有時無、印到一半斷掉，多半就是 USB 孔或線的問題。%s";
    case Reason::cause_network_unreachable:
        return "連不到網路印表機「%s」（%s）。\n"
               "1. 確認印表機有開機，面板上顯示有連上網路（Wi-Fi 或網路線）\n"
               "2. 印表機和這台電腦要在同一個網路（同一台路由器）\n"
               "3. 路由器重開過的話，印表機的 IP 可能變了：在印表機面板列印「網路設定頁」看現在的 IP，\n"
               "   再到 Windows 的印表機內容→連接埠改成新的 IP（或用原廠程式重新安裝）%s";
    case Reason::cause_offline: return "印表機「%s」顯示離線。確認印表機有開機、線有接好，或關機 30 秒再開。%s";
    case Reason::cause_also_unreachable: return "\n另外 %s 也連不到。";
    case Reason::cause_ping_only:
        return "%s。\n請在印表機面板列印「網路設定頁」看現在的 IP，再到 Windows 的印表機內容→連接埠"
               "改成新的 IP（或用原廠程式重新安裝）。";
    case Reason::cause_no_default: return "沒有設定預設印表機。建議把「%s」設成預設。";
    case Reason::cause_no_default_run_as: return "沒有設定預設印表機。建議把「%s」設成預設。\n%s";
    case Reason::cause_virtual_default:
        return "預設印表機是「%s」：直接按列印的話會跳出存檔視窗或存成檔案，不會從印表機印出來。\n%s%s";
    case Reason::cause_virtual_default_managed:
        // Ends with a newline so that the sentence filled in after it starts on a new line.
        return "原因：Windows 開了「讓 Windows 管理我的預設印表機」，會把最後用過的那台（例如存 "
               "PDF）變成預設。\n";
    case Reason::cause_virtual_default_one: return "建議把「%s」設成預設，並關掉自動管理。";
    case Reason::cause_virtual_default_choose: return "請在下面的印表機清單選要用的那台，再按「設成預設印表機」。";
    // These get their words in _special. A reason added to this group needs a case there as well,
    // or its phrase comes out empty.
    case Reason::names_joined:
    case Reason::names_described:
    case Reason::documents:
    case Reason::spooler_disabled:
    case Reason::spooler_pending:
    case Reason::spooler_stopped:
    case Reason::spooler_running:
    case Reason::cause_spooler_pending:
    case Reason::connection_notes:
    case Reason::connection_kind:
    case Reason::default_run_as:
    case Reason::run_as_not_offered:
        break;
    }
    return nullptr;
}

#undef CLEARING_WONT_HELP
#undef REPORTED

// Carries the caller's way of showing names through the recursion, so that nested phrases treat
// names just as the outer one does.
class Wording {
public:
    explicit Wording(const ShowName& shown) : shown_(shown) {}

    // A nested phrase wins over the value's own text. A default Value has neither phrase nor text
    // and gives an empty string, which is how an absent note disappears from its sentence.
    std::string say(const Value& v) const {
        if (!v.phrase.empty()) return phrase(v.phrase.front());
        return v.name ? name(v.text) : v.text;
    }

    // Null, not emptiness, decides the path: an empty pattern still counts as a fixed text.
    std::string phrase(const Phrase& p) const {
        if (const char* pattern = _pattern(p.reason)) return fill(pattern, _said(p));
        return _special(p);
    }

private:
    // An empty std::function throws when called, so it is tested first and the name is then left
    // as it is.
    std::string name(const std::string& text) const { return shown_ ? shown_(text) : text; }

    // The values in words; a status flag in the place of a printer's report becomes its tip.
    std::vector<std::string> _said(const Phrase& p) const {
        std::vector<std::string> said;
        for (const Value& v : p.values) said.push_back(say(v));
        // The tip is looked up by the raw flag text. A flag without a tip keeps its own wording,
        // so it still appears in the sentence.
        if (_reports_flag(p.reason) && said.size() > 1) {
            const std::string* tip = physical_tip(p.values[1].text);
            const std::string text = tip ? *tip : said[1];
            // The row has little room and takes the part before the full-width colon, so PaperJam
            // becomes 卡紙; the causes take the whole instruction. TonerLow has no such colon and
            // stays whole in both.
            said[1] = p.reason == Reason::status_reported ? short_tip(text) : text;
        }
        // The value holds a decimal count of bytes, for example 1536, which becomes "1.5 KB". Text
        // that is not a number would make std::stoll throw.
        if (_counts_bytes(p.reason) && said.size() > 1)
            said[1] = fmt_bytes(static_cast<double>(std::stoll(p.values[1].text)));
        return said;
    }

    // Only reasons whose second value is a status flag belong here; for another reason, a second
    // value that happened to equal a flag would be replaced by a tip.
    static bool _reports_flag(Reason r) {
        return r == Reason::status_reported || r == Reason::cause_toner_low || r == Reason::cause_printer_warns ||
               r == Reason::cause_printer_fails || r == Reason::cause_server_state;
    }

    static bool _counts_bytes(Reason r) {
        return r == Reason::spool_leftovers || r == Reason::spool_leftovers_empty_queue;
    }

    // Words the values one by one, without the flag and size rewriting that _said does.
    std::vector<std::string> _names(const Phrase& p) const {
        std::vector<std::string> names;
        for (const Value& v : p.values) names.push_back(say(v));
        return names;
    }

    // Expects two values in the order of RunAs's members. Both are shown as names whether or not
    // the value is marked as one, and at() throws if one is lacking.
    RunAs _run_as(const Phrase& p) const { return {name(p.values.at(0).text), name(p.values.at(1).text)}; }

    std::string _special(const Phrase& p) const {
        // Gives the text as the judge stored it, past the ShowName hook, because these values are
        // compared with or looked up by fixed keys.
        const auto raw = [&](std::size_t i) { return p.values.at(i).text; };
        switch (p.reason) {
        case Reason::names_joined:
            return join(_names(p), "、");
        case Reason::names_described:
            return describe_names(_names(p), LIST_NAMES);
        case Reason::documents: {
            std::vector<Job> jobs;
            // The values alternate between document and printer: A, P1, B, P2 makes two jobs. The
            // bound i + 1 leaves out a last value without a partner and also holds for an empty
            // list.
            for (std::size_t i = 0; i + 1 < p.values.size(); i += 2) {
                Job j;
                j.doc = say(p.values[i]);
                j.printer = say(p.values[i + 1]);
                jobs.push_back(std::move(j));
            }
            return describe_documents(jobs);
        }
        case Reason::spooler_disabled:
            return fill("被停用了（%s）", {service_state_text(raw(0))});
        case Reason::spooler_stopped:
            return fill("沒有在執行（%s）", {service_state_text(raw(0))});
        case Reason::spooler_pending:
            return fill("卡在%s", {_pending_word(raw(0))});
        case Reason::cause_spooler_pending:
            return fill("列印服務卡住了（一直停在%s）。建議「清除卡住的列印工作」：會強制重新啟動它。",
                        {_pending_word(raw(0))});
        case Reason::spooler_running:
            // Only the automatic start type has its own word; another one is shown as it was read.
            return fill("正在執行（%s）", {raw(0) == "Automatic" ? "自動啟動" : raw(0)});
        case Reason::connection_notes:
            return join(_names(p), "；");
        case Reason::connection_kind: {
            // A kind that KIND_TEXT does not know is shown by its raw key rather than dropped.
            auto text = KIND_TEXT.find(raw(1));
            return fill("%s：%s", {say(p.values.at(0)), text == KIND_TEXT.end() ? raw(1) : text->second});
        }
        case Reason::default_run_as:
            return run_as_default_detail(_run_as(p));
        case Reason::run_as_not_offered:
            return run_as_default_not_offered(_run_as(p));
        default:
            return "";
        }
    }

    // Whatever is not StartPending reads as stopping, so this must be called for pending states
    // only.
    static std::string _pending_word(const std::string& state) {
        return state == "StartPending" ? "啟動中" : "停止中";
    }

    // A reference, not a copy: the ShowName must outlive this object. A defaulted argument does,
    // since it lives until the end of the full expression that makes the call.
    const ShowName& shown_;
};

// Without a newline, find gives npos and substr returns the whole text.
std::string _first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// The cause of the lowest priority, what waits while nothing is stuck, and the next cause's
// first line.
std::string _verdict(const Findings& found, const Wording& w) {
    // With no cause the verdict is the all-normal text, and waiting documents are not mentioned.
    // The two strings are joined here at run time because PRINT_TIPS is defined in another source
    // file, whose static initialization order is not fixed.
    if (found.causes.empty()) return ALL_NORMAL + PRINT_TIPS;
    std::vector<Cause> causes = found.causes;
    // The findings are const, so a copy is sorted. The stable sort keeps causes of equal priority
    // in the order they were found, so the same snapshot gives the same verdict.
    std::stable_sort(causes.begin(), causes.end(),
                     [](const Cause& a, const Cause& b) { return a.priority < b.priority; });
    std::string v = w.phrase(causes[0].what);
    if (found.waiting > 0)
        v += fill("\n佇列裡有 %d 份文件在等印表機，不會被清掉；印表機好了就會接著印，不用重印。",
                  {std::to_string(found.waiting)});
    // Only the second cause is added, by its first line; later ones stay out. With priorities 7, 2
    // and 6, the cause at 2 is told in full, the one at 6 in one line and the one at 7 not at all.
    if (causes.size() >= 2) v += "\n\n另外：" + _first_line(w.phrase(causes[1].what));
    return v;
}

}  // namespace

std::string words(const Phrase& phrase, const ShowName& shown) { return Wording(shown).phrase(phrase); }

// Rows keep the order of found.checks. The plan is copied unchanged, so it may still hold repairs
// that the policy forbids.
Evaluation word(const Findings& found, const ShowName& shown) {
    const Wording w(shown);
    Evaluation e;
    for (const Finding& f : found.checks) {
        // The enum value is the index, so CHECK_TITLES must list its entries in the order of
        // CheckId. A value beyond the table throws instead of reading past it.
        const CheckTitle& t = CHECK_TITLES.at(static_cast<std::size_t>(f.check));
        e.checks.push_back({t.key, t.title, f.state, w.phrase(f.what)});
    }
    e.verdict = _verdict(found, w);
    e.plan = found.plan;
    return e;
}

Evaluation word(const Facts& f, const Findings& found, const ShowName& shown) {
    return apply_policy(f, word(found, shown));
}

}  // namespace print_core
