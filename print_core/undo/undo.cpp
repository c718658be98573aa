/*
 * Turns a saved backup file into words for the undo question and puts its settings back on the
 * machine. The describing half only reads a LatestBackup; the restoring half takes the pending
 * items from last to first, splits them into groups and hands each group to an applier. By default
 * that applier gathers the settings into one script batch and sends cleared queues to the
 * quarantine code. Every result is logged, and a success is marked in the file at once, so the
 * "restored" flag is the state that both halves and later runs share.
 */
#include "undo.h"
#include "undo_testing.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "print_core/model/classify.h"
#include "print_core/platform/files.h"
#include "print_core/printers/marks.h"
#include "print_core/printers/settings.h"
#include "print_core/spool/quarantine.h"
#include "print_core/spooler/service.h"
#include "print_core/system/runner.h"
#include "print_core/util/clock.h"
#include "print_core/util/json_fields.h"
#include "print_core/util/log_indent.h"
#include "print_core/util/text.h"

namespace print_core {

namespace fs = std::filesystem;

const std::vector<std::pair<BackupKind, std::string>> KIND_NAMES = {
    {BackupKind::spooler, "列印服務的啟動方式"},
    {BackupKind::printer, "印表機的暫停／離線狀態"},
    {BackupKind::default_printer, "預設印表機"},
    {BackupKind::spool, "清掉的列印工作"},
};

namespace {

constexpr int START_TYPE_TIMEOUT = 30;
// Bounds the script output quoted in the failure message; the Outcome's detail still carries all
// of it.
constexpr std::size_t START_TYPE_TAIL = 150;

// The description of a kind a file names; the name itself for a kind we do not know.
std::string _kind_name(const std::string& kind) {
    // Stays empty for an unknown kind, so the loop matches nothing and the raw name is shown.
    const std::optional<BackupKind> known = backup_kind_from_string(kind);
    for (const auto& [k, name] : KIND_NAMES)
        if (known && k == *known) return name;
    return kind;
}

using json_fields::_flag;
using json_fields::_int;
using json_fields::_str;

// The kind an item of a file names; none for a kind we do not know.
std::optional<BackupKind> _kind(const ordered_json& item) { return backup_kind_from_string(_str(item, "kind")); }

// An item's data; an item written without data reads as an empty one.
ordered_json _data(const ordered_json& item) { return item.value("data", ordered_json::object()); }

// The spooler is asked for its status only after a failure that names a missing printer, so a
// successful restore costs no extra query.
bool _is_printer_gone(const System& sys, const Outcome& r) {
    // A spooler that does not answer also finds no printer: only a running one is believed.
    return !r.ok() && contains(r.detail, PRINTER_NOT_FOUND) && spooler_status(sys) == "Running";
}

Outcome _gone(const std::string& name, const Outcome& r) {
    return Outcome::gone("「" + name + "」已經不在這台電腦上，沒有東西要改回", r.detail);
}

}  // namespace

std::string unreadable_backups_text(const LatestBackup& latest) {
    return "讀不到備份資料夾 " + path_u8(latest.folder) + "（" + latest.error + "），沒辦法還原。";
}

// Gives "" for content that is absent, no object or empty, which describe_undo takes as the sign
// that there is nothing to describe. Kinds are listed once, in order of first appearance: items
// printer, spool, printer give two names. The comparison is on the stored strings, so two
// different unknown kinds both show.
std::string describe_backup(const std::optional<ordered_json>& content) {
    if (!content || !content->is_object() || content->empty()) return "";
    std::vector<std::string> kinds;
    auto items = content->find("items");
    if (items != content->end() && items->is_array())
        for (const ordered_json& item : *items) {
            std::string kind = _str(item, "kind");
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
        }
    std::vector<std::string> names;
    for (const std::string& k : kinds) names.push_back(_kind_name(k));
    return _str(*content, "time", "?") + " 修改的：" + join(names, "、");
}

namespace {

// "；它清掉的列印檔還在 FOLDER" when the run of `file` kept a cleared queue, else "".
std::string _kept_queue_note(const fs::path& file) {
    // With the error code a folder that cannot be queried counts as absent instead of throwing, so
    // a note is never the reason an undo stops.
    std::error_code ec;
    const fs::path queue = quarantine_dir(file);
    if (!fs::is_directory(queue, ec)) return "";
    return "；它清掉的列印檔還在 " + path_u8(queue);
}

// The documents an undo puts back in their queues (from the cleared jobs the "spool" items
// record), and that what held them may hold them again; "" when none is recorded.
std::string _requeued_note(const ordered_json& items) {
    std::vector<Job> docs;
    for (const ordered_json& item : items) {
        // The same test as in _restore_groups: an item already restored is not put back again, so
        // its documents must not be promised here.
        if (_kind(item) != BackupKind::spool || _flag(item, "restored")) continue;
        const SpoolItem spool = read_spool_item(_data(item));
        if (!spool.jobs) continue;
        for (const SpoolJobRecord& j : *spool.jobs) docs.push_back(Job{j.printer, j.doc, "", "", -1, -1});
    }
    if (docs.empty()) return "";
    return "\n↩ " + describe_documents(docs) +
           "會放回佇列；它們當初是卡住才被清掉的，放回去可能又會卡住，印不出來時再按「清除卡住的列印工作」。";
}

}  // namespace

std::string describe_undo(const LatestBackup& latest) {
    std::string text = describe_backup(latest.content);
    // A non-empty text also proves that content holds an object, which is what lets the lines
    // below dereference it without another check.
    if (text.empty()) return latest.path ? path_u8(*latest.path) : "";
    if (latest.newer_broken)
        text = "最近一次的修改（" + path_u8(latest.newer_broken->filename()) + "）的備份檔壞了，沒辦法改回" +
               _kept_queue_note(*latest.newer_broken) + "。\n能改回的是更早的這一次：" + text;
    // Looks at the stored start type itself, not at _restored_start; the two agree on "Disabled",
    // the one value that brings this warning.
    bool disables = false;
    auto items = latest.content->find("items");
    if (items != latest.content->end() && items->is_array())
        for (const ordered_json& item : *items)
            if (_kind(item) == BackupKind::spooler && !_flag(item, "restored") &&
                read_spooler_item(_data(item)).start == "Disabled")
                disables = true;
    if (disables) text += "\n⚠️ 列印服務會再被停用：重新開機後這台電腦就不能列印了。";
    std::vector<std::string> pauses;
    if (items != latest.content->end() && items->is_array())
        for (const ordered_json& item : *items) {
            // Only printers that this undo would pause again are named; one that was merely
            // offline gives no warning.
            if (_kind(item) != BackupKind::printer || _flag(item, "restored")) continue;
            const PrinterItem printer = read_printer_item(_data(item));
            if (printer.paused)
                pauses.push_back("「" + one_line(printer.name) + "」");  // the question has lines of its own
        }
    if (!pauses.empty()) text += "\n⚠️ " + join(pauses, "、") + "會再被暫停：送去的文件會停在佇列裡，印不出來。";
    if (items != latest.content->end() && items->is_array()) text += _requeued_note(*items);
    if (latest.later_run)
        text += "\n最近一次的修復「" + latest.later_run->names + "」（" + latest.later_run->time +
                "）沒有改到設定；這次改回的是更早、" + _str(*latest.content, "time", "?") + " 的修改。";
    return text;
}

namespace {

// Whatever the file holds, one of three fixed words reaches the script and the log line: "Manual"
// stays, while "" or any other text becomes "Automatic".
std::string _restored_start(const SpoolerItem& item) {
    const std::string& start = item.start;
    return start == "Automatic" || start == "Manual" || start == "Disabled" ? start : "Automatic";
}

// The settings script that puts an item back; none for a kind that is put back otherwise.
std::optional<std::string> _restore_script(const std::string& kind, const ordered_json& data) {
    // An unknown kind is folded into spool because neither has a script. The caller then passes it
    // to _apply_restore, which reports it as a failure.
    switch (backup_kind_from_string(kind).value_or(BackupKind::spool)) {
    case BackupKind::spooler:
        return set_start_type_script(_restored_start(read_spooler_item(data)));
    case BackupKind::printer: {
        const PrinterItem p = read_printer_item(data);
        return set_printer_state_script(p.name, p.paused, p.offline);
    }
    case BackupKind::default_printer: {
        const DefaultItem d = read_default_item(data);
        return set_default_printer_script(d.prev, static_cast<int>(d.legacy));
    }
    case BackupKind::spool:
        break;
    }
    return std::nullopt;
}

// What became of an item its settings script put back (a spooler, printer or default item).
Outcome _restored(const System& sys, const std::string& kind, const ordered_json& data, const Outcome& r) {
    // Expects a kind that has a script: whatever is neither spooler nor printer is read as a
    // default-printer item at the end.
    const std::optional<BackupKind> known = backup_kind_from_string(kind);
    if (known == BackupKind::spooler)
        return Outcome::done_if(r.ok(),
                                "列印服務的啟動方式改回「" + _restored_start(read_spooler_item(data)) + "」" +
                                    (r.ok() ? "" : "失敗：" + tail(r.detail, START_TYPE_TAIL)),
                                r.detail);
    if (known == BackupKind::printer) {
        const PrinterItem p = read_printer_item(data);
        // Must come before the general result, or a printer removed since the backup would be
        // logged as a failed restore.
        if (_is_printer_gone(sys, r)) return _gone(p.name, r);
        std::vector<std::string> states;
        if (p.paused) states.push_back("暫停");
        if (p.offline) states.push_back("離線使用");
        std::string shown = states.empty() ? "原本的狀態" : join(states, "、");
        return Outcome::done_if(
            r.ok(), "「" + p.name + "」改回" + shown + (r.ok() ? "" : "失敗：" + r.detail), r.detail);
    }
    const std::string prev = read_default_item(data).prev;
    // The registry value is written before the printer is looked for, so it is back.
    if (_is_printer_gone(sys, r)) return _gone(prev, r);
    return Outcome::done_if(
        r.ok(),
        "預設印表機改回「" + (prev.empty() ? "（沒有）" : prev) + "」" + (r.ok() ? "" : "失敗：" + r.detail),
        r.detail);
}

}  // namespace

// Puts back one item by itself. The settings kinds end in _restored, as they do in the batch path,
// so both give the same messages.
Outcome _apply_restore(const std::string& kind, const ordered_json& data, const RestoreContext& ctx) {
    const std::optional<BackupKind> known = backup_kind_from_string(kind);
    if (!known) return Outcome::failed("不認得的備份種類 " + kind);
    switch (*known) {
    case BackupKind::spool:
        return restore_quarantine(ctx.system, read_spool_item(data), ctx.backup_file, ctx.log);
    case BackupKind::spooler: {
        // The script is there for certain, since _restore_script returns one for the spooler kind.
        RunResult r = run_ps(ctx.system, *_restore_script(kind, data), START_TYPE_TIMEOUT);
        return _restored(ctx.system, kind, data, Outcome::done_if(r.code == 0, "", r.out));
    }
    case BackupKind::printer: {
        const PrinterItem p = read_printer_item(data);
        return _restored(ctx.system, kind, data, set_printer_state(ctx.system, p.name, p.paused, p.offline));
    }
    case BackupKind::default_printer: {
        const DefaultItem d = read_default_item(data);
        return _restored(ctx.system, kind, data,
                         set_default_printer(ctx.system, d.prev, static_cast<int>(d.legacy)));
    }
    }
    return Outcome::failed("不認得的備份種類 " + kind);
}

std::vector<Outcome> _apply_restore_group(const std::vector<RestoreItem>& items, const RestoreContext& ctx) {
    // One slot for each item, filled out of order and read in order. For spooler, spool, printer
    // the loop fills slot 1 directly and scripted becomes {0, 2}; batch results 0 and 1 then go to
    // slots 0 and 2.
    std::vector<std::optional<Outcome>> done(items.size());
    std::vector<std::string> scripts;
    std::vector<std::size_t> scripted;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (std::optional<std::string> script = _restore_script(items[i].kind, items[i].data)) {
            scripts.push_back(*script);
            scripted.push_back(i);
        } else {
            done[i] = _apply_restore(items[i].kind, items[i].data, ctx);
        }
    }
    // Result j must belong to script j, as the loop below pairs them by position.
    const std::vector<Outcome> results = run_batch(ctx.system, scripts);
    for (std::size_t j = 0; j < scripted.size(); ++j)
        done[scripted[j]] =
            _restored(ctx.system, items[scripted[j]].kind, items[scripted[j]].data, results[j]);
    std::vector<Outcome> out;
    // Each slot was filled either directly or from the batch, so the dereference always finds a
    // value.
    for (auto& r : done) out.push_back(std::move(*r));
    return out;
}

namespace {

// Guarantees exactly one result for each item, whatever the applier does: an exception or a list
// of the wrong length becomes a failure for the whole group. _restore_latest relies on this when
// it indexes the results.
std::vector<Outcome> _apply_group(const GroupApplier& apply, const std::vector<RestoreItem>& items,
                                  const RestoreContext& ctx) {
    auto failed = [&](const std::string& why) {
        std::vector<Outcome> out;
        for (const RestoreItem& item : items)
            out.push_back(Outcome::failed(_kind_name(item.kind) + " 還原失敗：" + why, why));
        return out;
    };
    try {
        std::vector<Outcome> out = apply(items, ctx);
        if (out.size() != items.size()) return failed("未知的錯誤");
        return out;
    } catch (const std::exception& e) {
        return failed(e.what());
    } catch (...) {
        return failed("未知的錯誤");
    }
}

// The pending items newest first, in groups that are put back together: a cleared queue
// alone (it stops the spooler), the settings between such items in one group.
std::vector<std::vector<std::size_t>> _restore_groups(const ordered_json& items) {
    // Items 0 printer, 1 spool, 2 default_printer, 3 spooler give {3, 2}, {1}, {0}. The numbers
    // are positions in the file, which marking needs later.
    std::vector<std::vector<std::size_t>> groups;
    bool open = false;
    // Tests before it decrements, so the unsigned counter ends after item 0 and an empty list is
    // never entered.
    for (std::size_t n = items.size(); n-- > 0;) {
        const ordered_json& item = items[n];
        // Leaves `open` as it is, so a queue restored earlier no longer separates the settings on
        // either side of it.
        if (_flag(item, "restored")) continue;  // done by an earlier undo
        const bool alone = _kind(item) == BackupKind::spool;
        if (alone || !open) groups.emplace_back();
        groups.back().push_back(n);
        open = !alone;
    }
    return groups;
}

// Returns true only when no item failed; trouble with writing the file is a warning and does not
// change the result.
bool _restore_latest(const System& sys, const LogFn& log, const fs::path& folder, const GroupApplier& apply) {
    LatestBackup latest = latest_backup(folder);
    if (!latest.error.empty()) {
        log(unreadable_backups_text(latest), LogTag::err);
        return false;
    }
    for (const fs::path& p : latest.broken) {
        std::optional<fs::path> aside = set_backup_aside(p);
        log("備份檔壞了，讀不出來：" + path_u8(p) +
                (aside ? "（已改名成 " + path_u8(aside->filename()) + " 放在一邊）" : "（跳過）") + _kept_queue_note(p),
            LogTag::warn);
    }
    if (!latest.path) {
        log("沒有可以還原的修改（這台還沒用本程式改過設定）。", LogTag::warn);
        return false;
    }
    // A working copy that collects the marks as the groups go by.
    ordered_json doc = *latest.content;
    const RestoreContext ctx{sys, log, *latest.path};
    std::optional<std::string> write_error;
    bool all_ok = true;
    for (const std::vector<std::size_t>& group : _restore_groups(doc["items"])) {
        std::vector<RestoreItem> items;
        for (std::size_t n : group)
            items.push_back({_str(doc["items"][n], "kind"), doc["items"][n].value("data", ordered_json::object())});
        const std::vector<Outcome> results = _apply_group(apply, items, ctx);
        for (std::size_t i = 0; i < group.size(); ++i) {
            const Outcome& r = results[i];
            if (r.kind == OutcomeKind::gone)
                log(IDSP + "－ " + r.message, LogTag::dim);
            else
                log(IDSP + (r.ok() ? "✔" : "✘") + " " + r.message, r.ok() ? LogTag::ok : LogTag::err);
            // A failure does not stop the remaining items. It stays unmarked, so the next undo
            // picks it up again.
            if (!r.ok()) {
                all_ok = false;
                continue;
            }
            // Marked one by one rather than at the end, so an interruption in a later group does
            // not lose what earlier groups achieved. Only the first write error is kept for the
            // warning.
            if (const Outcome marked = mark_item_restored(*latest.path, doc, group[i]);
                !marked.ok() && !write_error)
                write_error = marked.detail;
        }
    }
    // After a partial failure the file keeps its name and stays available for a retry. If no item
    // was pending, no group ran and the file is renamed too.
    if (all_ok) {
        fs::path done = *latest.path;
        done.replace_extension(".restored");
        std::error_code ec;
        fs::rename(*latest.path, done, ec);
        if (ec && !write_error) write_error = fs_error_text(ec);
    }
    if (write_error)
        log(IDSP + "⚠ 備份檔 " + path_u8(*latest.path) + " 記不上「已還原」（" + *write_error +
                "）：下次按「還原上一次的修改」會再改一次同樣的設定。",
            LogTag::warn);
    return all_ok;
}

}  // namespace

bool restore_latest(const System& sys, const LogFn& log, const fs::path& folder) {
    return _restore_latest(sys, log, folder, _apply_restore_group);
}

// Wraps each item in its own _apply_group, so an exception from `apply` fails that item alone; the
// outer call would otherwise fail the whole group.
bool restore_latest(const System& sys, const LogFn& log, const fs::path& folder, const Applier& apply) {
    return _restore_latest(
        sys, log, folder, [&](const std::vector<RestoreItem>& items, const RestoreContext& ctx) {
            std::vector<Outcome> out;
            for (const RestoreItem& item : items)
                out.push_back(_apply_group(
                                  [&](const std::vector<RestoreItem>& one, const RestoreContext& c) {
                                      return std::vector<Outcome>{
                                          apply(one.front().kind, one.front().data, c)};
                                  },
                                  {item}, ctx)
                                  .front());
            return out;
        });
}

}  // namespace print_core
