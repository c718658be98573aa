/*
 * Runs a plan of printer repairs on Windows and reports how each step went. The catalogue holds
 * one record per repair, with its button rules and the function that does the work; run_repairs
 * calls those functions in order through _run_step, which turns an exception into a failed
 * Outcome. The steps of a run share one RepairContext: the facts of the check made beforehand, the
 * Backup and the selected printer. Steps that change settings put the old values into the Backup
 * before they change them. The changes themselves go through PowerShell scripts built here or
 * through the spooler, spool folder and printer settings helpers, and each step logs its own
 * lines.
 */
#include "repairs.h"
#include "repairs_testing.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "print_core/model/classify.h"
#include "print_core/model/rpc_codes.h"
#include "print_core/platform/shell.h"
#include "print_core/printers/marks.h"
#include "print_core/printers/settings.h"
#include "print_core/spool/clear_choice.h"
#include "print_core/spool/folder.h"
#include "print_core/spool/quarantine.h"
#include "print_core/spooler/service.h"
#include "print_core/system/runner.h"
#include "print_core/util/log_indent.h"
#include "print_core/util/text.h"

namespace print_core {

namespace {

// The three timeouts go to run_ps for the scripts built below. The _TAIL values are the limits
// given to tail() where a script's output or an error is quoted in a log line.
constexpr int TEST_PAGE_TIMEOUT = 60;
constexpr int REMOVE_PRINTER_TIMEOUT = 60;
constexpr int REMOVE_DRIVER_TIMEOUT = 90;
constexpr std::size_t START_TYPE_TAIL = 150;
constexpr std::size_t TEST_PAGE_TAIL = 150;
constexpr std::size_t REMOVE_TAIL = 200;
constexpr std::size_t DRIVER_TAIL = 120;

// The check saw the spooler hang: stuck stopping, no answer to the snapshot at all or to its probe, or
// printer reads that fail because spoolsv.exe no longer answers its remote calls.
bool _known_hung(const Facts& f) {
    // spooler is empty when the facts hold no service state, so it is tested before it is read.
    if (f.spooler && f.spooler->status == "StopPending") return true;
    if (f.read_fail == ReadFailure::timed_out || f.read_fail == ReadFailure::no_answer) return true;
    if (f.spooler_probe == SpoolerProbe::no_answer) return true;
    // Only ASCII letters are lowered, so "Remote Procedure Call" matches in any case while the
    // Chinese phrase stays as it is. Windows words the error in its display language, hence a
    // phrase for each of the two and the error codes besides.
    const std::string err = ascii_lower(f.printer_err);
    return contains(err, "remote procedure call") || names_rpc_no_answer_code(err) || contains(err, "遠端程序呼叫");
}

std::string _mark(bool ok) { return ok ? "✔" : "✘"; }
LogTag _tag(bool ok) { return ok ? LogTag::ok : LogTag::err; }

// Remove-Printer and Remove-PrinterDriver read -Name as a wildcard pattern; escaping the
// literal makes "HP*" or "Office [2F]" match that one name only, and a missing printer
// still fails with an error instead of silently matching nothing (or something else).
// The name with PowerShell's wildcard characters escaped by a backtick, as
// WildcardPattern.Escape does; by -replace, since Constrained Language Mode refuses methods
// of WildcardPattern (about_Language_Modes).
std::string _exact_name_arg(const std::string& name) {
    // "Office [2F]" becomes "Office `[2F`]". The replacement stands in single quotes so that
    // PowerShell leaves $0 alone and the regex engine fills in the matched character. The outer
    // parentheses make the whole expression one argument of -Name.
    return "(" + ps_str(name) + " -replace '[\\[\\]*?`]', '`$0')";
}

// The position of a record must equal the numeric value of its id, because find_repair indexes the
// list by the id. A repair added, removed or moved here needs the same change in RepairId.
const std::vector<Repair>& _catalogue() {
    // Built on the first call and constant from then on, so references to its records, as
    // RepairSteps holds them, stay valid for the rest of the run.
    static const std::vector<Repair> repairs = {
        {.id = RepairId::clear_queue,
         .name = "清除卡住的列印工作",
         .hint = "停止列印服務 → 只清掉卡住的列印工作和留下來的舊檔 → 重新啟動列印服務。\n"
                 "「刪不掉的列印工作」用這個清；在等印表機的文件不會動。\n\n"
                 "⚠️ 清掉的文件要重新按列印（會先收在備份裡，可以還原）。",
         .run = _r_clear_queue},
        {.id = RepairId::restart_spooler,
         .name = "重新啟動列印服務",
         .hint = "把列印服務（Print Spooler）停掉再啟動，不會刪掉列印工作。",
         .run = _r_restart_spooler},
        {.id = RepairId::spooler_auto,
         .name = "列印服務改回自動",
         .hint = "列印服務被停用或改成手動時，改回「自動」並啟動（開機就會自己跑）。",
         .run = _r_spooler_auto,
         .backup = true},
        {.id = RepairId::resume_printer,
         .name = "恢復列印",
         .hint = "取消「暫停列印」與「離線使用印表機」。\n有在清單選印表機就只改那台；沒選就改所有被暫停／設成離線的"
                 "。",
         .run = _r_resume_printer,
         .backup = true,
         .acts_on = ActsOn::selected},
        {.id = RepairId::set_default,
         .name = "設成預設印表機",
         .hint = "把清單選的那台設成預設印表機，並關掉「讓 Windows 管理我的預設印表機」\n"
                 "（不然 Windows 會把最後用過的那台——例如存成 PDF——自動變成預設）。",
         .run = _r_set_default,
         .backup = true,
         .needs_target = true,
         .acts_on = ActsOn::selected,
         .warns_virtual_target = true},
        {.id = RepairId::test_page,
         .name = "列印測試頁",
         .hint = "印一張 Windows 測試頁到清單選的那台（沒選就印到預設印表機）。\n有印出來＝電腦這邊正常。",
         .run = _r_test_page,
         .changes_pc = false,
         .acts_on = ActsOn::selected_or_default,
         .refuses_virtual_target = true,
         .then = Then::nothing},
        {.id = RepairId::remove_printer,
         .name = "移除這台印表機",
         .hint = "把清單選的那台印表機刪掉（沒有別台在用的話，驅動程式一起移除）。\n"
                 "驅動程式壞掉、裝錯、一直當掉時用；移除後要到原廠網站下載驅動程式重新安裝。\n\n"
                 "⚠️ 不能用「還原上一次的修改」改回來。",
         .run = _r_remove_printer,
         .heavy = true,
         .needs_target = true,
         .acts_on = ActsOn::selected,
         .confirm = Confirm::warn,
         .clears_selection = true},
        {.id = RepairId::open_settings,
         .name = "開啟印表機設定",
         .hint = "打開 Windows 的「設定 → 藍牙與裝置 → 印表機與掃描器」。",
         .run = _r_open_settings,
         .changes_pc = false,
         .confirm = Confirm::at_once,
         .then = Then::nothing},
    };
    return repairs;
}

// A test page and the settings page change nothing an undo could be expected to take back.
bool _changes_the_pc(const RepairSteps& steps) {
    // False for an empty plan; one step that changes the PC is enough to make it true.
    return std::any_of(steps.begin(), steps.end(), [](const Repair& r) { return r.changes_pc; });
}

// Win32_Printer's ReturnValue 5 is "access denied": said in words, with what to try.
std::string _refusal_words(const std::string& text) {
    // Text without that code comes back unchanged; with it, the original text is kept after the
    // explanation, so the code stays visible for IT staff.
    if (!contains(text, "RV=5")) return text;
    return "Windows 拒絕了：這個帳號沒有管理這台印表機的權限，請用系統管理員帳號再試或找 IT 人員；" + text;
}

// A step that throws (a backup that cannot be written stops it before it changes anything)
// fails with the exception's words, and the next step still runs.
Outcome _run_step(const Repair& r, RepairContext& ctx, const LogFn& log) {
    // Stays as the reason when something that is not a std::exception is thrown, since that
    // carries no text to show.
    std::string why = "未知的錯誤";
    try {
        return r.run(ctx, log);
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
    }
    log(IDSP + "失敗：" + why, LogTag::err);
    return Outcome::failed(why);
}

}  // namespace

const std::vector<Repair>& repair_catalogue() { return _catalogue(); }

// at() throws std::out_of_range for an id beyond the catalogue instead of reading past its end.
const Repair& find_repair(RepairId id) { return _catalogue().at(static_cast<std::size_t>(id)); }

RepairSteps find_repairs(const std::vector<RepairId>& ids) {
    RepairSteps steps;
    // Stores a reference to the catalogue's record, not a copy; an id given twice is run twice.
    for (RepairId id : ids) steps.push_back(find_repair(id));
    return steps;
}

bool RepairsOutcome::ok() const {
    // True for a run without steps, as all_of is on an empty list.
    return std::all_of(steps.begin(), steps.end(), [](const StepOutcome& s) { return s.outcome.ok(); });
}

RepairsOutcome run_repairs(const System& sys, const RepairSteps& steps, const Facts& facts, const LogFn& log,
                           std::shared_ptr<Backup> backup, const std::string& target, AskFn agree_to_delete) {
    // A caller that passes its own Backup has this run's old values added to it; otherwise the run
    // starts a new one.
    if (!backup) backup = std::make_shared<Backup>(sys);
    RepairsOutcome out{backup, {}};
    // One context serves all the steps. Its facts are a copy taken before the first step and are
    // not read anew in between, so a later step still sees the printers and jobs as the check
    // found them.
    RepairContext ctx{sys, facts, *backup, target, std::move(agree_to_delete)};
    for (const Repair& r : steps) {
        log("▶ " + r.name, LogTag::cmd);
        out.steps.push_back({r.id, _run_step(r, ctx, log)});
    }
    // With nothing saved, the undo would have no trace of this run, so it is noted by name. The
    // note lists every step of the plan: a queue clear followed by a test page is noted with both
    // names, while a test page alone is not noted at all.
    if (!backup->saved() && _changes_the_pc(steps)) {
        std::vector<std::string> names;
        for (const Repair& r : steps) names.push_back(r.name);
        note_repair_run(names, backup->folder, sys.now());
    }
    return out;
}

// The printers a step acts on. A selected printer wins and is taken without asking want; the
// result is empty when the facts no longer list that name.
std::vector<Printer> _targets(const RepairContext& ctx, const std::function<bool(const Printer&)>& want) {
    std::vector<Printer> out;
    if (!ctx.target.empty()) {
        for (const Printer& p : ctx.facts.printers)
            if (p.name == ctx.target) out.push_back(p);
        return out;
    }
    // With no selection only physical printers are considered, so virtual ones are changed only
    // when the person picks them.
    for (const Printer& p : physical_printers(ctx.facts))
        if (want(p)) out.push_back(p);
    return out;
}

// The name is compared with -eq, which knows no wildcards, so it needs quoting but no escaping.
// The script prints "RV=" and the method's return value, which _r_test_page looks for; a missing
// printer throws instead of printing any RV.
std::string test_page_script(const std::string& name) {
    return "$w = Get-CimInstance Win32_Printer | Where-Object { $_.Name -eq " + ps_str(name) +
           " } | Select-Object -First 1\n"
           "if(-not $w){ throw '" + PRINTER_NOT_FOUND + "' }\n"
           "'RV=' + (Invoke-CimMethod -InputObject $w -MethodName PrintTestPage -ErrorAction "
           "Stop).ReturnValue";
}

// -ErrorAction Stop makes a failed removal end the script with an error, which matters because
// _r_remove_printer judges by the exit code.
std::string remove_printer_script(const std::string& name) {
    return "Remove-Printer -Name " + _exact_name_arg(name) + " -ErrorAction Stop";
}

// Removes the driver only when no printer uses it any more, so it has to run after the printer
// itself is gone. @( ) makes .Count work for zero or one printer as well. Stop keeps 'DRV=removed'
// from being printed after a failed removal; _r_remove_printer tells the cases apart by these two
// markers.
std::string remove_driver_script(const std::string& driver) {
    return "if(@(Get-Printer | Where-Object { $_.DriverName -eq " + ps_str(driver) +
           " }).Count -eq 0){\n  Remove-PrinterDriver -Name " + _exact_name_arg(driver) +
           " -ErrorAction Stop; 'DRV=removed' } else { 'DRV=inuse' }";
}

namespace {

// The documents the clear took out: a job counts once every file of it has left the folder.
std::vector<Job> _jobs_gone(const std::string& folder, const SpoolChoice& choice) {
    std::vector<Job> gone;
    for (const ClearedJob& j : choice.jobs) {
        // A file whose presence cannot be checked counts as still there, so a document is not
        // reported as cleared on a guess. With two files of which one remains, the job is not
        // counted.
        const bool left = std::any_of(j.files.begin(), j.files.end(), [&](const std::string& name) {
            std::error_code ec;
            return std::filesystem::exists(u8path(folder) / u8path(name), ec) || ec;
        });
        if (!left) gone.push_back(Job{j.printer, j.doc, "", "", -1, j.id});
    }
    return gone;
}

// The log line of what the clear took, in documents, with what it left queued.
void _log_cleared(const ClearTarget& target, const SpoolChoice& choice, const std::vector<Job>& gone,
                  const ClearCounts& counts, std::size_t queued, const LogFn& log) {
    const bool clean = counts.failed == 0;
    std::string text = IDSP + (clean ? "✔" : "⚠");
    // With the queue unreadable, files cannot be matched to documents, so the line counts files
    // instead.
    if (target.whole_folder) {
        text += " 佇列讀不到，分不出是哪些文件：清掉暫存資料夾裡的 " + std::to_string(counts.deleted) + " 個列印檔";
    } else if (gone.empty() && !choice.leftovers.empty()) {
        // Only leftovers were chosen or cleared: the line leaves out "0 documents" and speaks of
        // old files alone.
        text += " 清掉 " + std::to_string(choice.leftovers.size()) + " 個不屬於任何列印工作的舊檔";
    } else {
        // Two documents gone, three leftovers and one failed file give "⚠", the two documents with
        // their names, "和 3 個舊檔" and then the count of one file that could not be deleted.
        text += " 清掉 " + std::to_string(gone.size()) + " 份卡住的文件";
        if (!gone.empty()) text += "（" + describe_documents(gone) + "）";
        if (!choice.leftovers.empty()) text += "和 " + std::to_string(choice.leftovers.size()) + " 個舊檔";
    }
    if (!clean) text += "（" + std::to_string(counts.failed) + " 個列印檔刪不掉）";
    log(text, clean ? LogTag::ok : LogTag::warn);
    if (queued > 0)
        log(IDSP + "（其他 " + std::to_string(queued) + " 份文件都留在佇列裡，會接著印）", LogTag::dim);
}

void _log_not_here(const ClearTarget& target, const SpoolChoice& choice, const LogFn& log) {
    // Jobs queued on the computer that shares the printer have no files in the local folder, so
    // clearing here cannot reach them. _r_clear_queue also withholds success while there are some.
    if (!target.elsewhere.empty())
        log(IDSP + "⚠ " + describe_documents(target.elsewhere) +
                "在分享印表機的電腦上排隊，這台電腦清不掉：請 IT 人員在那台電腦上清",
            LogTag::warn);
    if (!choice.missing.empty()) {
        std::vector<Job> missing;
        for (const ClearedJob& j : choice.missing) missing.push_back(Job{j.printer, j.doc, "", "", -1, j.id});
        log(IDSP + "（" + describe_documents(missing) + "在暫存資料夾裡已經找不到，可能剛印完或被刪掉了）",
            LogTag::dim);
    }
}

}  // namespace

// Gives the number of files, not of documents, and spells out what "no" does, since "yes" here
// cannot be undone.
std::string delete_without_copy_question(const std::string& problem, std::size_t files) {
    return "清掉的列印工作沒有地方留備份：" + problem + "。\n\n要不留備份，直接刪掉佇列裡的 " +
           std::to_string(files) +
           " 個列印檔嗎？刪掉的文件不能用「還原上一次的修改」放回來，要重新按列印。\n"
           "選「否」就不清，佇列保持原樣。";
}

namespace {

// Documents leave the queue only into a copy that undo finds, unless the person agreed to
// lose them: asked before the spooler stops, so a "no" changes nothing.
enum class Keeping { copy, agreed_to_delete, refused };

// One text for the log line in _keeping and for the outcome of _r_clear_queue, so that both say
// the same.
const std::string NOT_AGREED_TEXT = "佇列沒有清：沒有同意不留備份就刪，所以列印服務和佇列都沒有動";

// A step's failure line, and the outcome that says the same.
Outcome _failed(const LogFn& log, const std::string& message, const std::string& detail = "") {
    log(IDSP + "✘ " + message, LogTag::err);
    return Outcome::failed(message, detail);
}

// Asked of the files the clear would take now (the stuck jobs' and the leftovers).
Keeping _keeping(RepairContext& ctx, const std::string& folder, const ClearTarget& target, const LogFn& log) {
    // This scan is made while the spooler may still be running and serves only to decide whether
    // to ask. The clear scans again once the spooler is stopped.
    const SpoolScan scan = scan_spool_dir(folder);
    // Nothing can be asked about a folder that cannot be read. The clear goes on, and its own scan
    // reports the error if it is still there.
    if (!scan.error.empty()) return Keeping::copy;
    const SpoolScan before = choose_spool_files(scan, target).files;
    // With no files to take there is nothing to lose, so no question is put.
    if (before.spool_files.empty()) return Keeping::copy;
    const Outcome room = quarantine_room(ctx.system, ctx.backup, before);
    if (room.ok()) return Keeping::copy;
    log(IDSP + "⚠ 清掉的列印工作沒有地方留備份：" + room.message, LogTag::warn);
    // Without a function to ask with, the answer is a refusal: files are deleted without a copy
    // only after an explicit yes.
    if (ctx.agree_to_delete &&
        ctx.agree_to_delete(delete_without_copy_question(room.message, before.spool_files.size()))) {
        log(IDSP + "你同意了不留備份：清掉的列印檔會直接刪除", LogTag::warn);
        return Keeping::agreed_to_delete;
    }
    log(IDSP + "✘ " + NOT_AGREED_TEXT, LogTag::err);
    return Keeping::refused;
}

}  // namespace

// Works in three stages: settle whether a copy can be kept, clear the chosen files inside the
// callback of stop_and_start_spooler, then report. The callback leaves its findings in the locals
// declared before it, and the checks after it read them in a fixed order.
Outcome _r_clear_queue(RepairContext& ctx, const LogFn& log) {
    std::string folder = ctx.facts.spool_dir.empty() ? default_spool_dir() : ctx.facts.spool_dir;
    const ClearTarget target = clear_target(ctx.facts);
    const Keeping keeping = _keeping(ctx, folder, target, log);
    if (keeping == Keeping::refused) return Outcome::failed(NOT_AGREED_TEXT);
    log(IDSP + "停止列印服務…", LogTag::dim);
    std::optional<std::filesystem::path> quarantine;
    ClearCounts counts;
    SpoolChoice choice;
    std::vector<Job> gone;
    // Stays false when the callback never ran or could not read the folder; true means that choice
    // holds a real selection.
    bool listed = false;
    std::optional<Outcome> left_alone;  // the files were not touched, and why
    // Only the files of stuck jobs and true leftovers go, whether or not the spooler admits
    // to stopping; every other document stays queued.
    const bool started = stop_and_start_spooler(
        ctx.system, log, _known_hung(ctx.facts), [&](const StillStopped& still_stopped) {
            // Scanned anew because jobs may have been printed, added or deleted since _keeping
            // looked.
            SpoolScan scan = scan_spool_dir(folder);
            if (!scan.error.empty()) {
                left_alone =
                    _failed(log, "讀不到 " + folder + "（" + scan.error + "），佇列沒有清", scan.error);
                return;
            }
            listed = true;
            choice = choose_spool_files(scan, target);
            quarantine = open_quarantine(ctx.system, ctx.backup, folder, choice, log);
            // Deleting needs either an open quarantine or the person's consent. An empty choice
            // passes, since there is nothing to delete and the summary line should still appear.
            if (!quarantine && keeping != Keeping::agreed_to_delete && !choice.files.spool_files.empty()) {
                // The copy failed after all: the documents stay queued rather than go for good.
                left_alone = _failed(log, "列印檔都沒有動：沒有地方留備份，不能刪");
                return;
            }
            // still_stopped goes along so that the clearing can notice the spooler coming back and
            // stop; counts.spooler_back then reports it.
            counts = clear_spool_files(folder, choice.files, quarantine, log, still_stopped);
            gone = _jobs_gone(folder, choice);
            // The min keeps the unsigned subtraction from wrapping: 5 jobs with 2 gone leave 3
            // queued, and 1 job with 2 gone gives 0 instead of a huge number.
            const std::size_t queued = ctx.facts.jobs.size() - std::min(ctx.facts.jobs.size(), gone.size());
            _log_cleared(target, choice, gone, counts, target.whole_folder ? 0 : queued, log);
        });
    // Checked before listed, because an unreadable folder leaves listed false too and would
    // otherwise end with an empty message.
    if (left_alone) return *left_alone;
    if (!listed) return Outcome::failed("");  // the spooler did not stop: its lines said so
    _log_not_here(target, choice, log);
    // An interrupted clear is a failure even when no single deletion failed, so it is handled
    // before counts.failed is looked at.
    if (counts.spooler_back)
        return _failed(
            log,
            "清到一半列印服務又自己啟動了（Windows 在它被強制結束後會自動重新啟動它），為了不弄壞列印工作，"
            "清除停在這裡：還有 " +
                std::to_string(counts.left) +
                " 個列印檔留在佇列裡沒有動。等一下再按一次「清除卡住的列印工作」");
    const bool clean = counts.failed == 0;
    if (!clean)
        log(IDSP + "（有 " + std::to_string(counts.failed) +
                " 個列印檔刪不掉，佇列可能還沒清乾淨；重新開機後再按一次「清除卡住的列印工作」）",
            LogTag::dim);
    else if (started && !gone.empty())
        log(IDSP + "（清掉的文件要重新按列印）", LogTag::dim);
    // The undo hint appears only when a copy was opened and files were really taken; after a clear
    // without a copy it would promise what undo cannot do.
    if (quarantine && counts.deleted > 0)
        log(IDSP + "（清掉的文件先收在備份裡，按「還原上一次的修改」可以放回佇列）", LogTag::dim);
    // Success needs the spooler running again, no file that refused deletion and no document
    // waiting on another computer. The message is empty because the lines above already told it.
    return Outcome::done_if(started && clean && target.elsewhere.empty(), "");
}

// The outcome rests on the start alone; the result of the stop is not used here, as the stop is
// handed the log for its own lines.
Outcome _r_restart_spooler(RepairContext& ctx, const LogFn& log) {
    stop_spooler(ctx.system, log, _known_hung(ctx.facts));
    return Outcome::done_if(start_spooler(ctx.system, log), "");
}

Outcome _r_spooler_auto(RepairContext& ctx, const LogFn& log) {
    // An unknown start type is saved as "Automatic", so that the backup always holds a value that
    // can be set again.
    std::string former = ctx.facts.spooler ? ctx.facts.spooler->start : "";
    ctx.backup.add(SpoolerItem{former.empty() ? "Automatic" : former});
    std::string error;
    // Three results: empty when the start type could not be changed, false when it was changed but
    // the service did not start, true when both worked.
    const std::optional<bool> started = set_start_type_and_start(
        ctx.system, "Automatic",
        [&] {
            log(IDSP + "✔ 列印服務改成「自動」啟動（原本：" + start_type_text(former) + "）", LogTag::ok);
        },
        log, error);
    if (!started) return _failed(log, "改不了啟動方式：" + tail(error, START_TYPE_TAIL), error);
    return Outcome::done_if(*started, "");  // the start's own lines said how it went
}

Outcome _r_resume_printer(RepairContext& ctx, const LogFn& log) {
    // The test for paused or offline applies only with nothing selected; a selected printer is set
    // in either case.
    std::vector<Printer> printers =
        _targets(ctx, [](const Printer& p) { return p.offline || has_flag(p, "Paused"); });
    if (printers.empty()) {
        const std::string nothing = "沒有被暫停或設成離線使用的印表機，不用改";
        log(IDSP + nothing, LogTag::dim);
        return Outcome::done(nothing);
    }
    // Every old state is on disk before the first change; then one run changes them all.
    std::vector<std::string> scripts;
    for (const Printer& p : printers) {
        ctx.backup.add(PrinterItem{p.name, has_flag(p, "Paused"), p.offline});
        // The two false values clear paused and offline, the states saved just above in the same
        // order.
        scripts.push_back(set_printer_state_script(p.name, false, false));
    }
    const std::vector<Outcome> results = run_batch(ctx.system, scripts);
    std::optional<Outcome> first_failure;
    // results is read by the index of the printer, so the scripts must be in the order of printers
    // and each needs its own result.
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const Outcome& r = results[i];
        std::string why = r.ok() ? "" : "（" + _refusal_words(r.detail) + "）";
        const std::string said = printers[i].name + "：恢復列印、取消離線使用" + why;
        log(IDSP + _mark(r.ok()) + " " + said, _tag(r.ok()));
        // All failures are logged, but the outcome carries only the first: when the second and
        // third of three printers fail, it names the second.
        if (!r.ok() && !first_failure) first_failure = Outcome::failed(said, r.detail);
    }
    return first_failure.value_or(Outcome::done());
}

Outcome _r_set_default(RepairContext& ctx, const LogFn& log) {
    // In Windows the default printer belongs to a user account, so when the facts say the tool
    // runs as another one, the step ends before anything is saved or changed.
    if (ctx.facts.run_as.other()) return _failed(log, run_as_default_refusal(ctx.facts.run_as));
    std::string name = ctx.target;
    if (name.empty()) {
        std::vector<Printer> physical = physical_printers(ctx.facts);
        // With nothing selected, a sole physical printer is the obvious choice; otherwise name
        // stays empty and the person is asked to select one.
        if (physical.size() == 1) name = physical.front().name;
    }
    if (name.empty()) {
        const std::string which = "有好幾台印表機：請在清單選要用的那台，再按「設成預設印表機」";
        log(IDSP + which, LogTag::warn);
        return Outcome::failed(which);
    }
    std::optional<Printer> current = default_printer(ctx.facts);
    // Without a printer record for the current default, its name is taken from the device value.
    // The mode that lets Windows manage the default is saved along with it, since the next call
    // changes both.
    ctx.backup.add(DefaultItem{current ? current->name : device_name(ctx.facts.device), ctx.facts.legacy_default});
    const Outcome r = set_default_printer(ctx.system, name, 1);
    std::string why = r.ok() ? "" : "（" + r.detail + "）";
    const std::string said = "預設印表機改成「" + name + "」，並關掉「讓 Windows 管理我的預設印表機」" + why;
    log(IDSP + _mark(r.ok()) + " " + said, _tag(r.ok()));
    return Outcome::done_if(r.ok(), said, r.detail);
}

namespace {

// A step that needs a printer and was given none: it says so as a warning.
Outcome _no_printer(const LogFn& log, const std::string& ask) {
    log(IDSP + ask, LogTag::warn);
    return Outcome::failed(ask);
}

}  // namespace

Outcome _r_test_page(RepairContext& ctx, const LogFn& log) {
    std::string name = ctx.target;
    // Falls back to the default printer; name stays empty when there is none, and the step then
    // asks for a selection.
    if (name.empty()) {
        std::optional<Printer> current = default_printer(ctx.facts);
        if (current) name = current->name;
    }
    if (name.empty()) return _no_printer(log, "請先在清單選一台印表機");
    RunResult r = run_ps(ctx.system, test_page_script(name), TEST_PAGE_TIMEOUT);
    // Both tests are needed: the script can end with code 0 although Windows refused the page, for
    // example with "RV=5" in its output.
    bool ok = r.code == 0 && contains(r.out, "RV=0");
    const std::string said_out = tail(r.out, TEST_PAGE_TAIL);
    std::string after = ok ? "：印表機有印出來就代表電腦這邊正常" : "失敗：" + said_out;
    const std::string said = "已送出測試頁到「" + name + "」" + after;
    log(IDSP + _mark(ok) + " " + said, _tag(ok));
    return Outcome::done_if(ok, said, said_out);
}

Outcome _r_remove_printer(RepairContext& ctx, const LogFn& log) {
    const std::string& name = ctx.target;
    if (name.empty()) return _no_printer(log, "請先在清單選要移除的那台印表機");
    // Taken from the facts by name. It stays empty when the printer is not listed there or has no
    // driver name, and the driver step is then skipped.
    std::string driver;
    for (const Printer& p : ctx.facts.printers)
        if (p.name == name) {
            driver = p.driver;
            break;
        }
    RunResult removed = run_ps(ctx.system, remove_printer_script(name), REMOVE_PRINTER_TIMEOUT);
    // A printer that could not be removed still uses its driver, so the driver is not touched.
    if (removed.code != 0) {
        const std::string said = tail(removed.out, REMOVE_TAIL);
        return _failed(log, "移除失敗：" + said, said);
    }
    const std::string done = "已移除「" + name + "」";
    log(IDSP + "✔ " + done, LogTag::ok);
    if (!driver.empty()) {
        // Whatever happens to the driver is only logged. The printer is gone by now, so the step
        // still counts as done.
        RunResult r = run_ps(ctx.system, remove_driver_script(driver), REMOVE_DRIVER_TIMEOUT);
        if (contains(r.out, "DRV=removed"))
            log(IDSP + "✔ 驅動程式「" + driver + "」也移除了", LogTag::ok);
        else if (contains(r.out, "DRV=inuse"))
            log(IDSP + "驅動程式「" + driver + "」還有別台在用，留著", LogTag::dim);
        else
            log(IDSP + "驅動程式沒移掉（可能要重新開機後才放得掉）：" + tail(r.out, DRIVER_TAIL), LogTag::warn);
    }
    log(IDSP + "接下來：到印表機原廠網站下載最新的驅動程式重新安裝；USB 印表機請接主機背面的 USB 孔。",
        LogTag::warn);
    return Outcome::done(done);
}

Outcome _r_open_settings(RepairContext&, const LogFn& log) {
    const Outcome opened_page = platform::shell_open("ms-settings:printers");
    // Nothing on the PC has changed at this point, so a failure only needs the words of the
    // shell's error.
    if (!opened_page.ok()) {
        const std::string said = "開不了設定：" + opened_page.detail;
        log(IDSP + said, LogTag::err);
        return Outcome::failed(said, opened_page.detail);
    }
    const std::string opened = "已開啟 Windows 的「印表機與掃描器」設定";
    log(IDSP + opened, LogTag::ok);
    return Outcome::done(opened);
}

}  // namespace print_core
