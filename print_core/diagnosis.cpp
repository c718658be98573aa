// The eight checks, judged in row order. Each check records one result; checks that find a
// cause add a verdict candidate (priority, text) and, when software can repair it, a plan key.
#include "diagnosis.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "classify.h"
#include "fill.h"
#include "policy.h"
#include "rpc_codes.h"
#include "spooler_marks.h"
#include "text.h"

namespace print_core {

namespace {

constexpr std::size_t ERR_CHARS = 150;
constexpr std::size_t JOB_ERR_CHARS = 120;
constexpr std::size_t DOC_CHARS = 30;
constexpr std::size_t LIST_NAMES = 3;  // names shown in a detail before the rest is left out

const std::string NOT_RUNNING = "列印服務沒在跑，讀不到";
const std::string NO_PHYSICAL = "沒有實體印表機";
const std::string CANNOT_JUDGE = "讀不到資料，無法判斷";
const std::string NO_LIST = "讀不到印表機清單";
const std::string CLEARING_WONT_HELP = "這不是列印服務卡住，清除佇列也沒有用，所以不會動到佇列裡的文件。\n";
const std::string ASK_IT = "PowerShell 可能被公司的安全軟體或原則擋住了，請找 IT 人員看一下。";

// Win32 errors that mean the spooler did not answer its calls (rpc_codes.h).
const std::vector<std::string>& NO_ANSWER_CODES = RPC_NO_ANSWER_CODES;

bool _spooler_silent(const Facts& f) {
    const std::string id = ascii_lower(f.printer_err_id);
    return std::any_of(NO_ANSWER_CODES.begin(), NO_ANSWER_CODES.end(),
                       [&](const std::string& code) { return contains(id, code); });
}

// A queue read's error text that says the spooler did not answer (the codes above, or their
// messages), as opposed to a refusal such as access denied.
bool _no_answer_text(const std::string& text) {
    const std::string t = ascii_lower(text);
    for (const std::string& code : NO_ANSWER_CODES)
        if (contains(t, code)) return true;
    return contains(t, "remote procedure call") || contains(t, "rpc server is unavailable") ||
           contains(t, "遠端程序呼叫") || contains(t, "rpc 伺服器無法使用") || contains(t, "not reachable");
}

// Only a script that ran out of time or ended without a word says the spooler hangs.
bool _hung_read(ReadFailure r) { return r == ReadFailure::timed_out || r == ReadFailure::no_answer; }
const std::string ALL_NORMAL = "電腦這邊的列印設定都正常 ✔\n";

std::string _num(std::int64_t n) { return std::to_string(n); }

std::vector<std::string> _names(const std::vector<Printer>& printers, std::size_t limit = SIZE_MAX) {
    std::vector<std::string> out;
    for (const Printer& p : printers) {
        if (out.size() == limit) break;
        out.push_back(p.name);
    }
    return out;
}

std::string _first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// The crashes that count: those of the event log less the ones that were the tool's own
// forced ends of the spooler. A snapshot without event times counts them all.
struct Crashes {
    std::int64_t count = 0;
    std::int64_t left_out = 0;
    std::string last;  // local time of the newest counted one
};

bool _near_own_kill(const CrashEvent& e, const std::vector<Clock::time_point>& kills) {
    const std::optional<Clock::time_point> t = from_utc_text(e.utc);
    if (!t) return false;
    return std::any_of(kills.begin(), kills.end(), [&](Clock::time_point k) {
        return std::chrono::abs(*t - k) <= std::chrono::seconds(OWN_KILL_WINDOW_SECS);
    });
}

Crashes _counted_crashes(const Facts& f) {
    Crashes c{f.crashes, 0, f.crash_last};
    std::vector<Clock::time_point> kills;
    for (const std::string& k : f.own_kills)
        if (std::optional<Clock::time_point> t = from_utc_text(k)) kills.push_back(*t);
    if (kills.empty()) return c;
    const CrashEvent* newest = nullptr;
    for (const CrashEvent& e : f.crash_events) {
        if (_near_own_kill(e, kills))
            ++c.left_out;
        else if (!newest || e.utc > newest->utc)
            newest = &e;
    }
    if (c.left_out == 0) return c;
    c.count = std::max<std::int64_t>(0, f.crashes - c.left_out);
    if (newest) c.last = newest->local;
    return c;
}

// The verdict on stuck jobs names what the clear takes and what it leaves.
std::string stuck_jobs_verdict(const std::vector<Job>& stuck, std::size_t all_jobs) {
    std::string text = fill("有 %d 個列印工作卡在佇列裡，後面的文件印不出來。\n"
                            "建議「清除卡住的列印工作」：只清掉卡住的%s",
                            {_num(static_cast<std::int64_t>(stuck.size())),
                             // One is named; more are counted here and named in the plan box.
                             stuck.size() == 1 ? describe_documents(stuck) : fill("這 %d 份", {_num(static_cast<std::int64_t>(stuck.size()))})});
    const std::size_t others = all_jobs - stuck.size();
    if (others > 0) text += fill("，其他 %d 份文件留在佇列裡照常列印", {_num(static_cast<std::int64_t>(others))});
    return text + "。\n清掉的文件要重新按列印（會先收在備份裡，按「還原上一次的修改」可以放回佇列）。";
}

struct Candidate {
    int priority;
    std::string text;
};

// One evaluation: the values worked out first, and the results as they are recorded.
class Judge {
public:
    explicit Judge(const Facts& f)
        : f_(f),
          running_(f.spooler && f.spooler->status == "Running"),
          list_unread_(printer_list_unread(f)),
          ports_(port_map(f.ports)) {
        for (const Printer& p : f.printers) (is_virtual(p) ? virtual_ : physical_).push_back(p);
        for (const CheckTitle& t : CHECK_TITLES) result_.checks.push_back({t.key, t.title, CheckState::skip, ""});
        _sort_jobs();
    }

    Evaluation run() {
        _spooler();
        if (!f_.spooler) {
            // Nothing was read: the other checks have nothing to judge.
            for (std::size_t i = 1; i < CHECK_TITLES.size(); ++i) put(CHECK_TITLES[i].key, CheckState::skip, CANNOT_JUDGE);
        } else {
            _stability();
            _printers();
            _jobs();
            _spool();
            _status();
            _connection();
            _default();
        }
        result_.verdict = _verdict();
        return std::move(result_);
    }

private:
    void put(const std::string& key, CheckState state, std::string detail) {
        for (CheckResult& c : result_.checks) {
            if (c.key != key) continue;
            c.state = state;
            c.detail = std::move(detail);
        }
    }

    void add(const std::string& key) {
        auto& plan = result_.plan;
        if (std::find(plan.begin(), plan.end(), key) == plan.end()) plan.push_back(key);
    }

    void candidate(int priority, std::string text) { verdicts_.push_back({priority, std::move(text)}); }

    // Stuck jobs, and the jobs that wait for their printer, by the one rule of job_states.
    void _sort_jobs() {
        const std::vector<JobState> states = job_states(f_);
        for (std::size_t i = 0; i < f_.jobs.size(); ++i) {
            const Job& j = f_.jobs[i];
            switch (states[i]) {
            case JobState::stuck:
                stuck_.push_back(j);
                break;
            case JobState::waiting:
                if (std::find(holding_.begin(), holding_.end(), j.printer) == holding_.end())
                    holding_.push_back(j.printer);
                ++waiting_;
                break;
            case JobState::done:
                ++done_;
                break;
            case JobState::queued:
                break;
            }
        }
    }

    void _spooler() {
        if (!f_.spooler) {
            const std::string why = first_chars(f_.read_err, ERR_CHARS);
            put("spooler", CheckState::fail, fill("讀不到列印服務：%s", {why}));
            if (!_hung_read(f_.read_fail)) {
                // Clearing the queue needs PowerShell too, and nothing says the spooler hangs.
                candidate(0, fill("讀不到這台電腦的列印狀態，沒辦法判斷哪裡有問題。\n原因：%s\n", {why}) +
                                 CLEARING_WONT_HELP +
                                 (f_.read_fail == ReadFailure::unparsable
                                      ? "請再按一次「開始檢查」；還是一樣的話，請找 IT 人員看一下。"
                                      : ASK_IT));
                return;
            }
            candidate(
                0,
                "讀不到列印服務的狀態（可能卡死了）。建議「清除卡住的列印工作」：會強制重新啟動列印服務。");
            add("clear_queue");
            return;
        }
        const std::string& s = f_.spooler->status;
        const std::string& t = f_.spooler->start;
        if (t == "Disabled") {
            put("spooler", CheckState::fail, fill("被停用了（%s）", {service_state_text(s)}));
            candidate(0,
                      "列印服務（Print Spooler）被停用了，所有印表機都不能用。\n"
                      "可能是優化軟體或有人關掉的。建議改回「自動」並啟動。");
            add("spooler_auto");
            return;
        }
        if (s == "StartPending" || s == "StopPending") {
            const std::string word = s == "StartPending" ? "啟動中" : "停止中";
            put("spooler", CheckState::fail, fill("卡在%s", {word}));
            candidate(0, fill("列印服務卡住了（一直停在%s）。建議「清除卡住的列印工作」：會強制重新啟動它。",
                              {word}));
            add("clear_queue");
            return;
        }
        if (s != "Running") {
            put("spooler", CheckState::fail, fill("沒有在執行（%s）", {service_state_text(s)}));
            candidate(0, "列印服務沒有在執行，所以印不出來。建議「重新啟動列印服務」。");
            add("restart_spooler");
            return;
        }
        // The quick probe got no answer: the spooler itself hangs, whatever else was slow.
        if (f_.spooler_probe == SpoolerProbe::no_answer) {
            put("spooler", CheckState::fail, fill("在執行，但沒有回應（%d 秒內連印表機的連接埠都讀不到）", {_num(PROBE_WAIT_SECS)}));
            candidate(0, "列印服務在執行，但沒有回應（卡死了）。建議「清除卡住的列印工作」：會強制重新啟動列印服務。");
            add("clear_queue");
            return;
        }
        if (f_.read_err.empty() && !f_.printer_err.empty() && !_spooler_silent(f_)) {
            const std::string why = first_chars(f_.printer_err, ERR_CHARS);
            put("spooler", CheckState::fail, fill("在執行，但讀不到印表機清單：%s", {why}));
            candidate(
                0, fill("列印服務在執行，但讀不到印表機清單，沒辦法判斷哪裡有問題。\n原因：%s\n", {why}) +
                       CLEARING_WONT_HELP +
                       "可以按「開啟印表機設定」看看 Windows 讀不讀得到；還是不行的話，請找 IT 人員看一下。");
            return;
        }
        if (!f_.read_err.empty() || !f_.printer_err.empty()) {
            const std::string& err = f_.read_err.empty() ? f_.printer_err : f_.read_err;
            put("spooler", CheckState::fail, fill("在執行，但沒有回應：%s", {first_chars(err, ERR_CHARS)}));
            candidate(0, "列印服務在執行，但沒有回應（卡死了）。建議「清除卡住的列印工作」。");
            add("clear_queue");
            return;
        }
        if (const SlowRead* slow = _slow_local()) {
            // It answered the probe: slow, not hung, and nothing is forced to end for it.
            put("spooler", CheckState::warn,
                fill("在執行，但%s超過 %d 秒還沒讀完", {_slow_what(slow->read), _num(slow->secs)}));
            candidate(5, fill("列印服務有回應，但%s超過 %d 秒還沒讀完，所以這次沒辦法完整判斷。\n"
                              "這不是卡死，不會強制重新啟動列印服務，也不會動到佇列裡的文件。\n"
                              "請過一下再按「開始檢查」；常常這樣的話，請找 IT 人員看一下。",
                              {_slow_what(slow->read), _num(slow->secs)}));
            return;
        }
        put("spooler", CheckState::ok, fill("正在執行（%s）", {t == "Automatic" ? "自動啟動" : t}));
    }

    // A read of this PC's own printers or queues that ran out of its bound.
    const SlowRead* _slow_local() const {
        if (const SlowRead* s = slow_read(f_, SlowRead::Kind::printers)) return s;
        return slow_read(f_, SlowRead::Kind::jobs);
    }

    static std::string _slow_what(SlowRead::Kind k) {
        return k == SlowRead::Kind::jobs ? "列印工作" : "印表機清單";
    }

    void _stability() {
        if (!f_.crash_err.empty()) {
            put("stability", CheckState::skip, fill("讀不到事件記錄，無法判斷：%s", {first_chars(f_.crash_err, ERR_CHARS)}));
            return;
        }
        const Crashes c = _counted_crashes(f_);
        const std::int64_t n = c.count;
        const std::string own = fill("%d 次是本程式修復時強制結束的，不算在內", {_num(c.left_out)});
        if (n == 0) {
            const std::string note = c.left_out == 0 ? "" : "（有 " + own + "）";
            put("stability", CheckState::ok, fill("最近 %d 天沒有當掉%s", {_num(CRASH_DAYS), note}));
            return;
        }
        const std::string last = c.last.empty() ? "?" : c.last;
        const std::string note = c.left_out == 0 ? "" : "；另有 " + own;
        put("stability", CheckState::warn,
            fill("最近 %d 天當掉 %d 次（最後一次 %s%s）", {_num(CRASH_DAYS), _num(n), last, note}));
        candidate(6, fill("列印服務最近 %d 天當掉過 %d 次：多半是某台印表機的驅動程式有問題。\n"
                          "常常這樣的話，建議到印表機原廠網站下載最新的驅動程式重新安裝。",
                          {_num(CRASH_DAYS), _num(n)}));
    }

    void _printers() {
        if (f_.printers.empty() && !running_) {
            put("printers", CheckState::skip, NOT_RUNNING);
            return;
        }
        if (list_unread_) {
            put("printers", CheckState::skip, NO_LIST);
            return;
        }
        if (physical_.empty()) {
            const std::string names = virtual_.empty() ? "沒有" : join(_names(virtual_, LIST_NAMES), "、");
            // Run as another account without the person's hive, their shared printers are
            // unknown: no advice to install drivers they may well have.
            if (f_.run_as.other() && f_.person_sid.empty()) {
                put("printers", CheckState::skip,
                    fill("這台電腦只有 %s；讀不到「%s」自己連的共用印表機", {names, _person()}));
                return;
            }
            put("printers", CheckState::fail, fill("沒有實體印表機（只有 %s）", {names}));
            candidate(1,
                      "這台電腦沒有安裝實體印表機（只有 PDF 之類存成檔案的虛擬印表機）。\n"
                      "請到印表機原廠網站下載驅動程式安裝；USB 印表機先接好、開機再裝。");
            return;
        }
        const std::string more =
            virtual_.empty() ? "" : fill("（另有 %d 台虛擬印表機）", {_num(virtual_.size())});
        put("printers", CheckState::ok,
            fill("%d 台：%s%s", {_num(physical_.size()), join(_names(physical_, LIST_NAMES), "、"), more}));
    }

    void _jobs() {
        const auto& jobs = f_.jobs;
        if (!running_ && jobs.empty()) {
            put("jobs", CheckState::skip, NOT_RUNNING);
            return;
        }
        if (list_unread_ && jobs.empty()) {
            put("jobs", CheckState::skip, NO_LIST);
            return;
        }
        if (!f_.job_err.empty() && jobs.empty()) {
            _unread_jobs();
            return;
        }
        if (const SlowRead* slow = slow_read(f_, SlowRead::Kind::jobs)) {
            put("jobs", CheckState::skip, fill("讀列印工作超過 %d 秒還沒讀完，無法判斷", {_num(slow->secs)}));
            return;
        }
        if (!stuck_.empty()) {
            const Job& j = stuck_.front();
            const std::string doc = first_chars(j.doc.empty() ? "?" : j.doc, DOC_CHARS);
            const std::string status = j.status.empty() ? "等待中" : j.status;
            const std::string n = _num(stuck_.size());
            put("jobs", CheckState::fail, fill("%d 個卡住（例如「%s」%s，%s）", {n, doc, j.submitted, status}));
            candidate(1, stuck_jobs_verdict(stuck_, jobs.size()));
            add("clear_queue");
            return;
        }
        if (waiting_ > 0) {
            // The printer's own check names the cause and its cure.
            put("jobs", CheckState::warn,
                fill("%d 個在等印表機恢復（%s）", {_num(waiting_), describe_names(holding_, LIST_NAMES)}));
            return;
        }
        const std::string kept = done_ == 0 ? "" : fill("；%d 個已印完、留在佇列裡", {_num(done_)});
        if (jobs.size() > done_) {
            put("jobs", CheckState::ok, fill("%d 個排隊中（剛送出，還在處理）%s", {_num(jobs.size() - done_), kept}));
            return;
        }
        if (done_ > 0) {
            put("jobs", CheckState::ok, fill("%d 個已印完、留在佇列裡（「保留列印過的文件」開著）", {_num(done_)}));
            return;
        }
        put("jobs", CheckState::ok, "佇列是空的");
    }

    // Only a queue read that got no answer says the queue hangs; a refusal (access denied)
    // says nothing about it, and clearing would not mend it.
    void _unread_jobs() {
        const std::string why = first_chars(f_.job_err, JOB_ERR_CHARS);
        if (!_no_answer_text(f_.job_err)) {
            put("jobs", CheckState::skip, fill("讀不到列印工作，無法判斷：%s", {why}));
            candidate(5, fill("讀不到列印工作，沒辦法判斷佇列有沒有卡住。\n原因：%s\n", {why}) +
                             "所以不會動到佇列裡的文件。可以按「開啟印表機設定」看看 Windows 讀不讀得到；"
                             "還是不行的話，請找 IT 人員看一下。");
            return;
        }
        put("jobs", CheckState::fail, fill("讀不到列印工作：%s", {why}));
        candidate(1, "讀不到列印工作（佇列沒有回應，可能卡死了）。建議「清除卡住的列印工作」：會強制重新啟動列印服務。");
        add("clear_queue");
    }

    // Leftovers are spool files of no listed job, and can be told only when every queue was
    // read: a file of a queue that did not answer belongs to a job nobody saw.
    bool _every_queue_read() const {
        if (list_unread_ || !f_.job_err.empty() || person_spool_unknown(f_) || _slow_local()) return false;
        return std::none_of(f_.printers.begin(), f_.printers.end(), [](const Printer& p) { return p.unanswered; });
    }

    std::int64_t _leftovers() const {
        if (f_.spool_orphans >= 0) return f_.spool_orphans;
        return f_.jobs.empty() ? f_.spool_files : 0;  // an older snapshot that does not tell
    }

    std::string _others_note() const {
        const auto& others = f_.spool_others;
        if (others.empty()) return "";
        std::vector<std::string> shown(others.begin(), others.begin() + std::min(others.size(), LIST_NAMES));
        return fill("；另有 %d 個別的檔案（%s%s），不是列印檔，不會動",
                    {_num(others.size()), join(shown, "、"), others.size() > LIST_NAMES ? "…" : ""});
    }

    void _spool() {
        if (!f_.spool_err.empty()) {
            put("spool", CheckState::skip, fill("讀不到暫存資料夾，無法判斷：%s", {first_chars(f_.spool_err, ERR_CHARS)}));
            return;
        }
        const std::string m = _num(f_.spool_files);
        const std::string others = _others_note();
        if (f_.spool_files == 0) {
            put("spool", CheckState::ok, "沒有" + others);
            return;
        }
        if (!running_) {
            put("spool", CheckState::ok, fill("%d 個（列印服務沒在跑，分不出是不是舊檔）%s", {m, others}));
            return;
        }
        if (person_spool_unknown(f_)) {
            put("spool", CheckState::skip,
                fill("%d 個（可能有「%s」送往共用印表機的文件，不當成舊檔）%s", {m, _person(), others}));
            return;
        }
        if (!_every_queue_read()) {
            put("spool", CheckState::skip, fill("%d 個（讀不到佇列，分不出是不是舊檔）%s", {m, others}));
            return;
        }
        const std::int64_t left = _leftovers();
        if (left == 0) {
            put("spool", CheckState::ok, fill("%d 個（屬於排隊中的工作）%s", {m, others}));
            return;
        }
        const std::string n = _num(left);
        const std::string bytes = fmt_bytes(static_cast<double>(f_.spool_bytes));
        put("spool", CheckState::warn,
            f_.jobs.empty() ? fill("佇列是空的，但資料夾裡還有 %d 個舊檔（%s）%s", {n, bytes, others})
                            : fill("%d 個舊檔不屬於任何列印工作（資料夾共 %s）%s", {n, bytes, others}));
        candidate(5, fill("列印暫存資料夾裡留著 %d 個舊檔（之前卡住留下的）。新的文件也可能因此卡住。\n"
                          "建議「清除卡住的列印工作」把它們清掉；排隊中的文件不會動。",
                          {n}));
        add("clear_queue");
    }

    // The printer checks say why they judge nothing: an unread list is no empty one.
    bool _skip_unread(const std::string& key) {
        if (!list_unread_) return false;
        put(key, CheckState::skip, running_ ? NO_LIST : NOT_RUNNING);
        return true;
    }

    void _status() {
        if (_skip_unread("status")) return;
        if (physical_.empty()) {
            put("status", CheckState::skip, NO_PHYSICAL);
            return;
        }
        std::vector<Printer> paused;
        struct Reported {
            const Printer* printer;
            std::string flag;
        };
        std::vector<Reported> reported;
        for (const Printer& p : physical_) {
            const auto flags = status_flags(p.status);
            if (std::find(flags.begin(), flags.end(), "Paused") != flags.end()) paused.push_back(p);
            for (const std::string& flag : flags)
                if (physical_tip(flag)) reported.push_back({&p, flag});
        }
        if (!paused.empty()) {
            const std::string names = join(_names(paused), "、");
            put("status", CheckState::fail, fill("已暫停：%s", {names}));
            candidate(2,
                      fill("印表機被設成「暫停列印」（%s），送出去的文件都會停在佇列裡。\n建議「恢復列印」。",
                           {names}));
            add("resume_printer");
            return;
        }
        if (reported.empty()) {
            put("status", CheckState::ok, "正常");
            return;
        }
        // A fault that stops printing is preferred to an earlier one that only warns.
        auto warns = [](const Reported& r) {
            return std::find(PHYSICAL_WARN.begin(), PHYSICAL_WARN.end(), r.flag) != PHYSICAL_WARN.end();
        };
        auto pick = std::find_if_not(reported.begin(), reported.end(), warns);
        const bool fails = pick != reported.end();
        const Reported& r = fails ? *pick : reported.front();
        const std::string& tip = *physical_tip(r.flag);
        std::vector<std::string> others;  // the other printers that report something
        for (const Reported& o : reported)
            if (o.printer != r.printer && std::find(others.begin(), others.end(), o.printer->name) == others.end())
                others.push_back(o.printer->name);
        const std::string also =
            others.empty() ? "" : fill("；另有 %d 台也回報問題", {_num(static_cast<std::int64_t>(others.size()))});
        put("status", fails ? CheckState::fail : CheckState::warn, fill("%s：%s%s", {r.printer->name, short_tip(tip), also}));
        if (!fails) {
            // A warning names itself and the person's next step, never "all normal".
            const std::string next = r.flag == "TonerLow" ? "還能印；請準備新的墨水匣或碳粉匣，印出來變淡時換上。"
                                                          : "還能印；有空時照上面的方法處理。";
            candidate(7, fill("印表機「%s」回報：%s\n%s%s", {r.printer->name, tip, next, _also_line(others)}));
            return;
        }
        const bool server = std::find(SERVER_STATES.begin(), SERVER_STATES.end(), r.flag) != SERVER_STATES.end();
        const std::string next = server ? "這台電腦這邊不用修，清除佇列也沒有用；那台電腦恢復後再按「開始檢查」。"
                                        : "這個要到印表機那邊處理，軟體修不了；處理好再按「開始檢查」。";
        candidate(2, fill("印表機「%s」回報：%s\n%s%s", {r.printer->name, tip, next, _also_line(others)}));
    }

    static std::string _also_line(const std::vector<std::string>& others) {
        return others.empty() ? "" : fill("\n另外 %s 也回報問題，看下面的印表機清單。", {describe_names(others, LIST_NAMES)});
    }

    void _connection() {
        if (_skip_unread("connection")) return;
        if (physical_.empty()) {
            put("connection", CheckState::skip, NO_PHYSICAL);
            return;
        }
        struct Problem {
            const Printer* printer;
            std::string kind;
            std::string text;
            bool server_silent = false;  // shared, and the computer sharing it did not answer
        };
        std::vector<Printer> offline_set;
        std::vector<Problem> problems;
        std::vector<std::string> warnings;  // reachable, yet nothing there takes print jobs
        std::vector<std::string> notes;
        for (const Printer& p : physical_) {
            if (p.offline) offline_set.push_back(p);
            const std::string kind = port_kind(p, ports_);
            const bool offline_flag = has_flag(p, "Offline");
            if (kind == "shared" && p.unanswered) {
                const std::string server = share_server(p).empty() ? p.name : share_server(p);
                const SlowRead* slow = slow_read(f_, SlowRead::Kind::connection, p.name);
                problems.push_back({&p, kind,
                                    slow ? fill("連不到分享它的電腦（%s，%d 秒沒有回應）", {server, _num(slow->secs)})
                                         : fill("連不到分享它的電腦（%s）", {server}),
                                    true});
            } else if (kind == "network") {
                auto it = f_.reach.find(p.name);
                if (it == f_.reach.end()) continue;  // not probed: no judgement
                if (!it->second.ok)
                    problems.push_back({&p, kind, it->second.reason});
                else if (it->second.ping_only)
                    warnings.push_back(_ping_only_text(p.name, ports_.at(p.port).host));
                else
                    notes.push_back(fill("%s 連得到", {p.name}));
            } else if (kind == "usb" && offline_flag) {
                problems.push_back({&p, kind, "電腦偵測不到（USB）"});
            } else if (kind == "wsd" && offline_flag) {
                problems.push_back({&p, kind, "離線（WSD）"});
            } else if (offline_flag && !p.offline) {
                problems.push_back({&p, kind, "離線"});
            } else {
                auto text = KIND_TEXT.find(kind);
                notes.push_back(fill("%s：%s", {p.name, text == KIND_TEXT.end() ? kind : text->second}));
            }
        }
        if (!offline_set.empty()) {
            const std::string names = join(_names(offline_set), "、");
            put("connection", CheckState::fail, fill("被設成「離線使用印表機」：%s", {names}));
            candidate(
                2,
                fill("印表機被設成「離線使用印表機」（%s），Windows 不會把文件送過去。\n建議「恢復列印」。",
                     {names}));
            add("resume_printer");
            return;
        }
        if (!problems.empty()) {
            const Problem& pr = problems.front();
            std::vector<std::string> more;
            for (std::size_t i = 1; i < problems.size(); ++i) more.push_back(problems[i].printer->name);
            // The row counts the others (one line in the window); the verdict names them.
            const std::string also = more.empty() ? "" : fill("；另有 %d 台也連不到", {_num(static_cast<std::int64_t>(more.size()))});
            put("connection", CheckState::fail, fill("%s：%s%s", {pr.printer->name, pr.text, also}));
            std::string text =
                pr.server_silent ? _server_text(*pr.printer) : _connection_text(pr.kind, pr.printer->name, pr.text);
            if (!more.empty()) text += fill("\n另外 %s 也連不到。", {describe_names(more, LIST_NAMES)});
            candidate(3, std::move(text));
            return;
        }
        if (!warnings.empty()) {
            const std::string also =
                warnings.size() == 1 ? "" : fill("；另有 %d 台也一樣", {_num(static_cast<std::int64_t>(warnings.size() - 1))});
            put("connection", CheckState::warn, warnings.front() + also);
            candidate(7, warnings.front() +
                             "。\n請在印表機面板列印「網路設定頁」看現在的 IP，再到 Windows 的印表機內容→連接埠"
                             "改成新的 IP（或用原廠程式重新安裝）。");
            return;
        }
        if (notes.size() > LIST_NAMES) notes.resize(LIST_NAMES);
        put("connection", CheckState::ok, notes.empty() ? "正常" : join(notes, "；"));
    }

    // The address answers ping but opens no print port: typically the printer got a new
    // address and another device now has the old one, so nothing printed there arrives.
    static std::string _ping_only_text(const std::string& name, const std::string& host) {
        return fill("%s：%s 有回應，但不收列印工作（印表機的 IP 可能變了）", {name, host});
    }

    static std::string _server_text(const Printer& p) {
        const std::string server = share_server(p).empty() ? "?" : share_server(p);
        return fill(
            "連不到分享印表機「%s」的電腦（%s）。\n"
            "這台印表機是別台電腦（列印伺服器）分享出來的，現在那台電腦沒有回應：\n"
            "1. 不在公司的話，連上公司的網路或 VPN 再印\n"
            "2. 在公司的話，請 IT 人員確認那台電腦有開機、有連上網路\n"
            "這台電腦這邊不用修，清除佇列也沒有用。",
            {p.name, server});
    }

    static std::string _connection_text(const std::string& kind, const std::string& name,
                                        const std::string& reason) {
        if (kind == "usb")
            return fill(
                "電腦偵測不到 USB 印表機「%s」。\n"
                "1. 確認印表機有開機、USB 線兩頭插緊\n"
                "2. 換一個 USB 孔，最好是主機「背面」的孔（前面的孔、延長線、USB 集線器常常供電不穩）\n"
                "3. 換一條 USB 線試試\n"
                "印表機時有時無、印到一半斷掉，多半就是 USB 孔或線的問題。",
                {name});
        if (kind == "network")
            return fill(
                "連不到網路印表機「%s」（%s）。\n"
                "1. 確認印表機有開機，面板上顯示有連上網路（Wi-Fi 或網路線）\n"
                "2. 印表機和這台電腦要在同一個網路（同一台路由器）\n"
                "3. 路由器重開過的話，印表機的 IP 可能變了：在印表機面板列印「網路設定頁」看現在的 IP，\n"
                "   再到 Windows 的印表機內容→連接埠改成新的 IP（或用原廠程式重新安裝）",
                {name, reason});
        return fill("印表機「%s」顯示離線。確認印表機有開機、線有接好，或關機 30 秒再開。", {name});
    }

    void _default() {
        if (_skip_unread("default")) return;
        // The default printer is a per-user setting: run as another account, the snapshot
        // holds that account's, and neither a warning nor a repair would reach the person.
        // When the person's own hive was read, their default is judged, never changed.
        const bool theirs = f_.run_as.other();
        if (theirs && f_.person_sid.empty()) {
            put("default", CheckState::skip, run_as_default_detail(f_.run_as));
            return;
        }
        if (physical_.empty()) {
            put("default", CheckState::skip, NO_PHYSICAL);
            return;
        }
        // Which printer is the default comes from Win32_Printer: unread, it is unknown
        // (the person's comes from their hive instead).
        if (!f_.cim_err.empty() && !theirs) {
            put("default", CheckState::skip, fill("讀不到預設印表機，無法判斷：%s", {first_chars(f_.cim_err, ERR_CHARS)}));
            return;
        }
        if (const SlowRead* slow = slow_read(f_, SlowRead::Kind::cim)) {
            put("default", CheckState::skip,
                fill("讀不到預設印表機：Windows 列出印表機超過 %d 秒（多半是在等連不到的分享印表機）", {_num(slow->secs)}));
            return;
        }
        const std::optional<Printer> d = default_printer(f_);
        const bool managed = windows_manages_default(f_);
        const bool one = physical_.size() == 1;
        const std::string whose = theirs ? fill("（「%s」的）", {_person()}) : "";
        if (!d) {
            put("default", CheckState::warn, "沒有設定預設印表機" + whose);
            // With several printers only the user knows which one is meant.
            if (!one) return;
            std::string text = fill("沒有設定預設印表機。建議把「%s」設成預設。", {physical_.front().name});
            if (theirs)
                text += "\n" + run_as_default_not_offered(f_.run_as);
            else
                add("set_default");
            candidate(4, std::move(text));
            return;
        }
        if (is_virtual(*d)) {
            put("default", CheckState::warn,
                fill("是「%s」（按列印會存成檔案，不會印出來）%s%s",
                     {d->name, managed ? "；Windows 會自動換預設" : "", whose}));
            std::string text =
                fill("預設印表機是「%s」：直接按列印的話會跳出存檔視窗或存成檔案，不會從印表機印出來。\n",
                     {d->name});
            if (managed)
                text +=
                    "原因：Windows 開了「讓 Windows 管理我的預設印表機」，會把最後用過的那台（例如存 "
                    "PDF）變成預設。\n";
            if (theirs) {
                text += run_as_default_not_offered(f_.run_as);
            } else if (one) {
                text += fill("建議把「%s」設成預設，並關掉自動管理。", {physical_.front().name});
                add("set_default");
            } else {
                text += "請在下面的印表機清單選要用的那台，再按「設成預設印表機」。";
            }
            candidate(4, std::move(text));
            return;
        }
        put("default", CheckState::ok, fill("%s%s%s", {d->name, managed ? "（Windows 自動管理中）" : "", whose}));
    }

    std::string _person() const { return shown_account(f_.run_as.invoker, f_.run_as.user); }

    std::string _verdict() {
        if (verdicts_.empty()) return ALL_NORMAL + PRINT_TIPS;
        std::stable_sort(verdicts_.begin(), verdicts_.end(),
                         [](const Candidate& a, const Candidate& b) { return a.priority < b.priority; });
        std::string v = verdicts_[0].text;
        if (waiting_ > 0 && stuck_.empty())
            v += fill("\n佇列裡有 %d 份文件在等印表機，不會被清掉；印表機好了就會接著印，不用重印。", {_num(waiting_)});
        if (verdicts_.size() >= 2) v += "\n\n另外：" + _first_line(verdicts_[1].text);
        return v;
    }

    const Facts& f_;
    const bool running_;
    const bool list_unread_;
    const PortMap ports_;
    std::vector<Job> stuck_;
    std::size_t waiting_ = 0;           // jobs that wait for their printer (or their owner)
    std::vector<std::string> holding_;  // the printers they wait at
    std::size_t done_ = 0;              // printed and kept, complete or deleted

    std::vector<Printer> physical_;
    std::vector<Printer> virtual_;
    std::vector<Candidate> verdicts_;
    Evaluation result_;
};

}  // namespace

Evaluation evaluate(const Facts& f) { return apply_policy(f, Judge(f).run()); }

const char* state_name(CheckState state) {
    switch (state) {
    case CheckState::ok:
        return "ok";
    case CheckState::warn:
        return "warn";
    case CheckState::fail:
        return "fail";
    case CheckState::skip:
        return "skip";
    case CheckState::wait:
        break;
    }
    return "wait";
}

}  // namespace print_core
