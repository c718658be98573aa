#include "backup.h"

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

#include "classify.h"
#include "clock.h"
#include "json_fields.h"
#include "log_indent.h"
#include "platform/files.h"
#include "printer_marks.h"
#include "printer_settings.h"
#include "quarantine.h"
#include "runner.h"
#include "spooler_service.h"
#include "text.h"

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
constexpr std::size_t START_TYPE_TAIL = 150;
// Next to the backups: the last repair run that saved nothing. Not a backup's name.
const char* const LAST_RUN_FILE = "last_repair";
// The last number of the sequence given out.
const char* const SEQUENCE_FILE = "sequence";

// The same in UTC, which a time-zone move does not change.
std::string _utc_time(Clock::time_point t) {
    // gmtime returns a pointer to storage that later calls overwrite, so the lock covers both the
    // call and the strftime that reads the result.
    static std::mutex lock;
    std::time_t secs = Clock::to_time_t(t);
    char buf[64] = {};
    std::lock_guard<std::mutex> hold(lock);
    const std::tm* tm = std::gmtime(&secs);
    // The fields have a fixed width and run from year to second, so comparing two of these texts
    // in _older compares the times.
    if (!tm || std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", tm) == 0) return "";
    return buf;
}

// The description of a kind a file names; the name itself for a kind we do not know.
std::string _kind_name(const std::string& kind) {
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

// The error_code overload does not throw; a query that fails counts as not there.
bool _exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool _digits(const std::string& s, std::size_t from, std::size_t n) {
    // Texts that are too short end here, which keeps every index of the loop below within the
    // text.
    if (from + n > s.size()) return false;
    for (std::size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Everything that would make reusing `stem` collide with an earlier run's files.
bool _stem_used(const fs::path& folder, const std::string& stem) {
    // Looking for .json alone is not enough: an undo renames STAMP.json to STAMP.restored, and a
    // second run within the same second could then take the stamp again.
    for (const char* ending : {".json", ".restored", ".broken", ".queue"})
        if (_exists(folder / u8path(stem + ending))) return true;
    return false;
}

// "STAMP.json", then "STAMP_2.json", "STAMP_3.json"... with the clock read afresh at each try.
fs::path _new_file_name(const fs::path& folder) {
    for (int n = 1;; ++n) {
        std::string stem = local_time_text(now(), "%Y%m%d_%H%M%S");
        if (n > 1) {
            stem += '_';
            stem += std::to_string(n);
        }
        if (!_stem_used(folder, stem)) return folder / u8path(stem + ".json");
    }
}

// Backups are small; anything bigger is refused before it is read.
std::optional<std::string> _read_small(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    // In pieces: a backup is a few KB, and every pending one is read on each undo offer.
    std::string text;
    char piece[16 * 1024];
    // The last piece is usually shorter than the buffer, which makes read fail although bytes
    // arrived; gcount keeps them. A file of 20480 bytes comes as 16384, then 4096, then 0, which
    // ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        // Counted on the bytes really read: the counter and the run record arrive here with no
        // size check before, and a file can grow after its size was asked.
        if (text.size() > MAX_BACKUP_BYTES) return std::nullopt;
    }
    // Reaching the end also sets the fail state, so only bad tells a real read error, after which
    // the text may be incomplete.
    if (in.bad()) return std::nullopt;
    return text;
}

// A document as the tool writes it: an object with an array of items, each an object with
// a text kind and, when present, an object of data.
bool _is_backup_document(const ordered_json& j) {
    if (!j.is_object()) return false;
    auto items = j.find("items");
    // The undo code walks the items as an array and calls value() on each, which throws on
    // anything but an object. Checking the shape here keeps such a file out of the pending list.
    if (items == j.end() || !items->is_array()) return false;
    for (const ordered_json& item : *items) {
        if (!item.is_object()) return false;
        auto kind = item.find("kind");
        if (kind == item.end() || !kind->is_string()) return false;
        auto data = item.find("data");
        if (data != item.end() && !data->is_object()) return false;
    }
    return true;
}

std::optional<ordered_json> _read_backup(const fs::path& p) {
    std::optional<std::string> text = _read_small(p);
    if (!text) return std::nullopt;
    // With exceptions turned off, malformed JSON comes back as a discarded value, tested on the
    // next line.
    ordered_json j = ordered_json::parse(*text, nullptr, false);
    if (j.is_discarded() || !_is_backup_document(j)) return std::nullopt;
    return j;
}

// One readable backup that is still to be undone, with the keys that _older compares taken out of
// its content.
struct Found {
    fs::path path;
    ordered_json content;
    std::int64_t seq = 0;  // 0 for files written before the sequence was kept
    std::string utc;
    std::string name;
};

// Oldest first: by the sequence the tool wrote, then its UTC time; files from before the
// sequence was kept come first, among themselves by name (their local time stamp).
bool _older(const Found& a, const Found& b) {
    // A file with number 7 is newer than one with number 6 even if the clock was set back between
    // them. The UTC time decides only between equal numbers, and the name only when the times are
    // equal too.
    return std::tie(a.seq, a.utc, a.name) < std::tie(b.seq, b.utc, b.name);
}

struct Scan {
    std::string error;  // the folder exists but cannot be listed
    std::vector<Found> pending;
    std::vector<fs::path> broken;
};

// Splits the folder's backups into readable and broken ones. Files already undone or set aside no
// longer end in .json, so the name test leaves them out.
Scan _scan(const fs::path& folder) {
    Scan scan;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        // A folder that does not exist yet is no error: nothing has been saved, and both lists
        // stay empty.
        if (ec != std::errc::no_such_file_or_directory) scan.error = fs_error_text(ec);
        return scan;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            scan.error = fs_error_text(ec);
            return scan;
        }
        std::string name = path_u8(it->path().filename());
        if (!is_backup_file_name(name)) continue;  // not ours: never read, never touched
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec)) continue;  // a folder or device of that name
        std::error_code size_ec;
        std::uintmax_t size = it->file_size(size_ec);
        std::optional<ordered_json> content;
        // The size is asked first so that an oversized file is not even opened. A failed query,
        // too many bytes and unreadable content all end the same way, in the broken list.
        if (!size_ec && size <= MAX_BACKUP_BYTES) content = _read_backup(it->path());
        if (!content) {
            scan.broken.push_back(it->path());
            continue;
        }
        Found f{it->path(), std::move(*content), 0, "", name};
        // A negative number is raised to 0 and so sorts like a file that has no number.
        f.seq = std::max<std::int64_t>(0, _int(f.content, "seq", 0));
        f.utc = _str(f.content, "utc");
        scan.pending.push_back(std::move(f));
    }
    // Directory order is unspecified, and latest_backup relies on the last pending entry being the
    // newest.
    std::sort(scan.pending.begin(), scan.pending.end(), _older);
    std::sort(scan.broken.begin(), scan.broken.end());
    return scan;
}

std::int64_t _read_counter(const fs::path& folder);

// The next number of the sequence the tool writes into its backups and run records. Kept in
// a small file, taken before the backup is written: a kill in between leaves a gap, never a
// number given twice. Without the file (deleted by hand, unreadable) the folder is read.
std::int64_t _next_seq(const fs::path& folder) {
    std::int64_t top = _read_counter(folder);
    // A negative result means that there is no usable counter; a stored 0 is a valid one. In the
    // search below, pending backups numbered 3 and 5 and a run record numbered 6 give 6, so 7 is
    // handed out next.
    if (top < 0) {
        top = 0;
        for (const Found& f : _scan(folder).pending) top = std::max(top, f.seq);
        if (std::optional<RepairRun> run = last_repair_run(folder)) top = std::max(top, run->seq);
    }
    const std::int64_t next = top + 1;
    std::string target = path_u8(folder / SEQUENCE_FILE);
    platform::write_file_atomic(target, target + ".tmp", ordered_json{{"seq", next}}.dump());
    return next;
}

std::string _dump(const ordered_json& doc) {
    // Names are written as themselves; a stray invalid byte becomes U+FFFD instead of failing.
    return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::string _document(const std::vector<BackupItem>& items, std::int64_t seq, const std::string& utc) {
    ordered_json doc;
    doc["time"] = local_time_text(now(), "%Y-%m-%d %H:%M:%S");
    doc["items"] = ordered_json::array();
    for (const BackupItem& item : items) {
        ordered_json entry;
        entry["kind"] = std::string(to_string(item.kind));
        entry["data"] = item.data;
        doc["items"].push_back(std::move(entry));
    }
    // After the members older versions read, so those keep reading the file as before.
    doc["seq"] = seq;
    doc["utc"] = utc;
    return _dump(doc);
}

// The text tells the user that the step was not done, so it fits only where the failure also stops
// the change itself.
std::string _cannot_write(const fs::path& where, const std::string& why) {
    return "備份檔寫不進去（" + path_u8(where) + "：" + why + "），為了能改回來，這一步沒有做。";
}

// "NAME.json" -> "NAME.broken" (or "NAME.broken2"...): out of the way, kept for a person to look at.
std::optional<fs::path> _set_aside(const fs::path& p) {
    std::string stem = path_u8(p.stem());
    // The names tried are .broken, .broken2 and so on up to .broken99. When all are taken, or the
    // rename fails, the file stays where it is and the caller reports it as skipped.
    for (int n = 1; n < 100; ++n) {
        fs::path to = p.parent_path() / u8path(stem + ".broken" + (n > 1 ? std::to_string(n) : ""));
        if (_exists(to)) continue;
        std::error_code ec;
        fs::rename(p, to, ec);
        return ec ? std::nullopt : std::optional<fs::path>(to);
    }
    return std::nullopt;
}

// The status query stands last in the condition, so it runs only after a failure whose text says
// that the printer was not found.
bool _is_printer_gone(const OpResult& r) {
    // A spooler that does not answer also finds no printer: only a running one is believed.
    return !r.ok && contains(r.text, PRINTER_NOT_FOUND) && spooler_status() == "Running";
}

// This counts as a success although nothing was changed. As a failure, the item would stay
// unmarked and the same backup would come up again at each undo. The last member makes the log
// show it as a dim line.
ApplyResult _gone(const std::string& name) {
    return {true, "「" + name + "」已經不在這台電腦上，沒有東西要改回", true};
}

// Returns the last number given out, or -1 when the file is missing, unreadable or holds no usable
// number; _next_seq then searches the folder instead.
std::int64_t _read_counter(const fs::path& folder) {
    std::error_code ec;
    fs::path p = folder / SEQUENCE_FILE;
    if (!fs::is_regular_file(p, ec)) return -1;
    std::optional<std::string> text = _read_small(p);
    if (!text) return -1;
    ordered_json j = ordered_json::parse(*text, nullptr, false);
    // A failed parse needs no test of its own: a discarded value is not an object, so _int returns
    // -1 for it.
    std::int64_t n = _int(j, "seq", -1);
    return n >= 0 ? n : -1;
}

}  // namespace

bool is_backup_file_name(const std::string& name) {
    // 8 digits, '_', 6 digits, then ".json" or "_N.json".
    if (name.size() < 20 || !_digits(name, 0, 8) || name[8] != '_' || !_digits(name, 9, 6)) return false;
    if (name.compare(name.size() - 5, 5, ".json") != 0) return false;
    // What lies between the 15 characters of the stamp and the 5 of the ending: nothing for
    // 20240101_120000.json, "_2" for 20240101_120000_2.json, which has 22 characters.
    const std::string rest = name.substr(15, name.size() - 20);
    if (rest.empty()) return true;
    // An underscore and one to five digits, the first of them not 0.
    return rest.size() >= 2 && rest.size() <= 6 && rest[0] == '_' && rest[1] != '0' &&
           _digits(rest, 1, rest.size() - 1);
}

// Gives common causes a wording of their own; any other code falls through to the system's
// message.
std::string fs_error_text(const std::error_code& ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return "沒有權限";
    if (ec == std::errc::read_only_file_system) return "磁碟是唯讀的";
    if (ec == std::errc::no_space_on_device) return "磁碟滿了";
    if (ec == std::errc::no_such_file_or_directory) return "資料夾不存在";
    if (ec == std::errc::not_a_directory) return "路徑上有同名的檔案擋著";
    return ec.message();
}

// Reads from a single file the keys that _older sorts by, with the same clamping and defaults as
// _scan, so that the two agree on a file's place. The name is not checked for the backup pattern
// here.
std::optional<BackupOrder> read_backup_order(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::optional<ordered_json> doc = _read_backup(file);
    if (!doc) return std::nullopt;
    return BackupOrder{std::max<std::int64_t>(0, _int(*doc, "seq", 0)), _str(*doc, "utc"), path_u8(file.filename())};
}

std::string backup_utc(Clock::time_point t) { return _utc_time(t); }

Backup::Backup(fs::path folder_) : folder(std::move(folder_)) {}

// Fixes the file name, the number and the time at the first call and returns the same path
// afterwards, so one Backup object keeps to one file. The backup itself is not written here.
const fs::path& Backup::reserve_path() {
    if (path) return *path;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error(_cannot_write(folder, fs_error_text(ec)));
    // The folder has to exist by now, since the counter is written into it. The path is set last,
    // so after an exception a later call starts afresh.
    seq_ = _next_seq(folder);
    utc_ = _utc_time(now());
    path = _new_file_name(folder);
    return *path;
}

void Backup::add(BackupKind kind, ordered_json data) {
    std::string name = _str(data, "name");
    for (const BackupItem& item : items)
        if (item.kind == kind && _str(item.data, "name") == name) return;
    reserve_path();
    items.push_back({kind, std::move(data)});
    std::string target = path_u8(*path);
    std::optional<std::string> error =
        platform::write_file_atomic(target, target + ".tmp", _document(items, seq_, utc_));
    if (error) {
        items.pop_back();  // not on disk, so not stored: a retry may store it again
        throw std::runtime_error(_cannot_write(*path, *error));
    }
}

// Takes its number from the same sequence as the backups, which lets latest_backup tell whether
// this run came after the newest one. Each call replaces the former record, and a failure is not
// reported to the caller.
void note_repair_run(const std::vector<std::string>& names, const fs::path& folder) {
    try {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return;
        ordered_json doc;
        doc["seq"] = _next_seq(folder);
        doc["time"] = local_time_text(now(), "%Y-%m-%d %H:%M:%S");
        doc["names"] = join(names, "、");
        std::string target = path_u8(folder / LAST_RUN_FILE);
        platform::write_file_atomic(target, target + ".tmp", _dump(doc));
    } catch (...) {
        // Only the undo question's extra line depends on it.
    }
}

std::optional<RepairRun> last_repair_run(const fs::path& folder) {
    std::error_code ec;
    fs::path p = folder / LAST_RUN_FILE;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    std::optional<std::string> text = _read_small(p);
    if (!text) return std::nullopt;
    ordered_json j = ordered_json::parse(*text, nullptr, false);
    // This also catches text that is not JSON, since a discarded value is no object.
    if (!j.is_object()) return std::nullopt;
    RepairRun run{_int(j, "seq", 0), _str(j, "time"), _str(j, "names")};
    // Numbers given out start at 1. A record without one could not be placed before or after a
    // backup, so it is dropped.
    if (run.seq <= 0) return std::nullopt;
    return run;
}

// Gathers what both the question and the undo itself need: the newest pending backup, the broken
// files, and whether something happened after that backup.
LatestBackup latest_backup(const fs::path& folder) {
    Scan scan = _scan(folder);
    LatestBackup out;
    out.folder = folder;
    out.error = scan.error;
    out.broken = scan.broken;
    // The error and the broken files are filled in before this return because the undo reports
    // them even when nothing is pending.
    if (scan.pending.empty()) return out;
    const Found& newest = scan.pending.back();
    out.path = newest.path;
    out.content = newest.content;
    std::optional<RepairRun> run = last_repair_run(folder);
    // With a backup numbered 4, a run numbered 5 came later and is mentioned; one numbered 3 is
    // not.
    if (run && run->seq > newest.seq) out.later_run = run;
    // A broken file cannot tell its number, so the time stamp in the name is all there is to
    // compare. The broken list is sorted, so the last match of the loop is the latest of them.
    const std::string newest_name = path_u8(newest.path.filename());
    for (const fs::path& p : scan.broken)
        if (path_u8(p.filename()) > newest_name) out.newer_broken = p;
    return out;
}

std::string unreadable_backups_text(const LatestBackup& latest) {
    return "讀不到備份資料夾 " + path_u8(latest.folder) + "（" + latest.error + "），沒辦法還原。";
}

std::string describe_backup(const std::optional<ordered_json>& content) {
    if (!content || !content->is_object() || content->empty()) return "";
    std::vector<std::string> kinds;
    auto items = content->find("items");
    if (items != content->end() && items->is_array())
        for (const ordered_json& item : *items) {
            std::string kind = _str(item, "kind");
            // Each kind is listed once, in the order of first appearance: three printers and the
            // default printer give two names.
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
        }
    std::vector<std::string> names;
    for (const std::string& k : kinds) names.push_back(_kind_name(k));
    return _str(*content, "time", "?") + " 修改的：" + join(names, "、");
}

namespace {

// "；它清掉的列印檔還在 FOLDER" when the run of `file` kept a cleared queue, else "".
std::string _kept_queue_note(const fs::path& file) {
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
    if (text.empty()) return latest.path ? path_u8(*latest.path) : "";
    if (latest.newer_broken)
        text = "最近一次的修改（" + path_u8(latest.newer_broken->filename()) + "）的備份檔壞了，沒辦法改回" +
               _kept_queue_note(*latest.newer_broken) + "。\n能改回的是更早的這一次：" + text;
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

std::string _restored_start(const SpoolerItem& item) {
    const std::string& start = item.start;
    return start == "Automatic" || start == "Manual" || start == "Disabled" ? start : "Automatic";
}

// The settings script that puts an item back; none for a kind that is put back otherwise.
std::optional<std::string> _restore_script(const std::string& kind, const ordered_json& data) {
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
ApplyResult _restored(const std::string& kind, const ordered_json& data, const OpResult& r) {
    const std::optional<BackupKind> known = backup_kind_from_string(kind);
    if (known == BackupKind::spooler)
        return {r.ok, "列印服務的啟動方式改回「" + _restored_start(read_spooler_item(data)) + "」" +
                          (r.ok ? "" : "失敗：" + tail(r.text, START_TYPE_TAIL))};
    if (known == BackupKind::printer) {
        const PrinterItem p = read_printer_item(data);
        if (_is_printer_gone(r)) return _gone(p.name);
        std::vector<std::string> states;
        if (p.paused) states.push_back("暫停");
        if (p.offline) states.push_back("離線使用");
        std::string shown = states.empty() ? "原本的狀態" : join(states, "、");
        return {r.ok, "「" + p.name + "」改回" + shown + (r.ok ? "" : "失敗：" + r.text)};
    }
    const std::string prev = read_default_item(data).prev;
    // The registry value is written before the printer is looked for, so it is back.
    if (_is_printer_gone(r)) return _gone(prev);
    return {r.ok, "預設印表機改回「" + (prev.empty() ? "（沒有）" : prev) + "」" + (r.ok ? "" : "失敗：" + r.text)};
}

}  // namespace

ApplyResult _apply_restore(const std::string& kind, const ordered_json& data, const RestoreContext& ctx) {
    const std::optional<BackupKind> known = backup_kind_from_string(kind);
    if (!known) return {false, "不認得的備份種類 " + kind};
    switch (*known) {
    case BackupKind::spool:
        return restore_quarantine(read_spool_item(data), ctx.backup_file, ctx.log);
    case BackupKind::spooler: {
        RunResult r = run_ps(*_restore_script(kind, data), START_TYPE_TIMEOUT);
        return _restored(kind, data, {r.code == 0, r.out});
    }
    case BackupKind::printer: {
        const PrinterItem p = read_printer_item(data);
        return _restored(kind, data, set_printer_state(p.name, p.paused, p.offline));
    }
    case BackupKind::default_printer: {
        const DefaultItem d = read_default_item(data);
        return _restored(kind, data, set_default_printer(d.prev, static_cast<int>(d.legacy)));
    }
    }
    return {false, "不認得的備份種類 " + kind};
}

// Collects the settings scripts of a group into one batch and returns one result per item, in the
// order of the items. The list of positions links the two: for items 0 and 2 with scripts, the
// second batch result belongs to item 2.
std::vector<ApplyResult> _apply_restore_group(const std::vector<RestoreItem>& items, const RestoreContext& ctx) {
    std::vector<std::optional<ApplyResult>> done(items.size());
    std::vector<std::string> scripts;
    std::vector<std::size_t> scripted;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (std::optional<std::string> script = _restore_script(items[i].kind, items[i].data)) {
            scripts.push_back(*script);
            scripted.push_back(i);
        } else {
            // This runs at once, ahead of the batch. That does not disturb the order of a cleared
            // queue and the settings, because _restore_groups gives such a queue a group of its
            // own.
            done[i] = _apply_restore(items[i].kind, items[i].data, ctx);
        }
    }
    // Needs one result per script, in the same order, as the loop below indexes both lists alike.
    const std::vector<OpResult> results = run_batch(scripts);
    for (std::size_t j = 0; j < scripted.size(); ++j)
        done[scripted[j]] = _restored(items[scripted[j]].kind, items[scripted[j]].data, results[j]);
    std::vector<ApplyResult> out;
    // Each slot was filled either in the first loop or from the batch, so none is empty here.
    for (auto& r : done) out.push_back(std::move(*r));
    return out;
}

namespace {

// Marks item `index` as restored and writes the file again, atomically. Returns the
// system's error text when the file cannot be written.
std::optional<std::string> _mark_restored(const fs::path& file, ordered_json& doc, std::size_t index) {
    // The mark stays in the document even if the write fails, so the next successful write carries
    // it to the file as well.
    doc["items"][index]["restored"] = true;
    std::string target = path_u8(file);
    return platform::write_file_atomic(target, target + ".tmp", _dump(doc));
}

// Turns an exception or a wrong number of results into a failure for each item of the group. The
// caller can then index the results by item, and one failing group does not keep the later ones
// from being tried.
std::vector<ApplyResult> _apply_group(const GroupApplier& apply, const std::vector<RestoreItem>& items,
                                      const RestoreContext& ctx) {
    auto failed = [&](const std::string& why) {
        std::vector<ApplyResult> out;
        for (const RestoreItem& item : items) out.push_back({false, _kind_name(item.kind) + " 還原失敗：" + why});
        return out;
    };
    try {
        std::vector<ApplyResult> out = apply(items, ctx);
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
    std::vector<std::vector<std::size_t>> groups;
    bool open = false;
    for (std::size_t n = items.size(); n-- > 0;) {
        const ordered_json& item = items[n];
        if (_flag(item, "restored")) continue;  // done by an earlier undo
        const bool alone = _kind(item) == BackupKind::spool;
        if (alone || !open) groups.emplace_back();
        groups.back().push_back(n);
        open = !alone;
    }
    return groups;
}

// Performs one undo and returns true when no item failed. Trouble in recording the result in the
// file is only logged as a warning and does not change the return value.
bool _restore_latest(const LogFn& log, const fs::path& folder, const GroupApplier& apply) {
    LatestBackup latest = latest_backup(folder);
    // After a listing error the scan may be partial, so the undo stops before it renames a file or
    // picks a backup that might not be the newest.
    if (!latest.error.empty()) {
        log(unreadable_backups_text(latest), LogTag::err);
        return false;
    }
    // Renaming the broken files keeps the next scan from reporting them again. This happens even
    // if there is nothing to undo.
    for (const fs::path& p : latest.broken) {
        std::optional<fs::path> aside = _set_aside(p);
        log("備份檔壞了，讀不出來：" + path_u8(p) +
                (aside ? "（已改名成 " + path_u8(aside->filename()) + " 放在一邊）" : "（跳過）") + _kept_queue_note(p),
            LogTag::warn);
    }
    if (!latest.path) {
        log("沒有可以還原的修改（這台還沒用本程式改過設定）。", LogTag::warn);
        return false;
    }
    // A copy of its own, because the marks are added to it as the items succeed. The groups hold
    // positions in its item list, which the marks do not shift.
    ordered_json doc = *latest.content;
    const RestoreContext ctx{log, *latest.path};
    std::optional<std::string> write_error;
    bool all_ok = true;
    for (const std::vector<std::size_t>& group : _restore_groups(doc["items"])) {
        std::vector<RestoreItem> items;
        for (std::size_t n : group)
            items.push_back({_str(doc["items"][n], "kind"), doc["items"][n].value("data", ordered_json::object())});
        const std::vector<ApplyResult> results = _apply_group(apply, items, ctx);
        for (std::size_t i = 0; i < group.size(); ++i) {
            const ApplyResult& r = results[i];
            if (r.gone)
                log(IDSP + "－ " + r.text, LogTag::dim);
            else
                log(IDSP + (r.ok ? "✔" : "✘") + " " + r.text, r.ok ? LogTag::ok : LogTag::err);
            // A failed item stays unmarked and the file keeps its .json name, so the next undo
            // tries just the items that are left.
            if (!r.ok) {
                all_ok = false;
                continue;
            }
            // The file is written after each success rather than once at the end, so a stop in
            // between keeps the marks made so far. Only the first write error is kept for the
            // warning.
            if (std::optional<std::string> e = _mark_restored(*latest.path, doc, group[i]); e && !write_error)
                write_error = e;
        }
    }
    // The new ending takes the file out of the pending list. A backup with no items left to
    // restore also comes through here, since nothing has failed.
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

bool restore_latest(const LogFn& log, const fs::path& folder) {
    return _restore_latest(log, folder, _apply_restore_group);
}

// Adapts an applier for single items to the grouped undo. Each item passes through _apply_group by
// itself, so an exception fails that item alone and the rest of its group is still tried.
bool restore_latest(const LogFn& log, const fs::path& folder, const Applier& apply) {
    return _restore_latest(log, folder, [&](const std::vector<RestoreItem>& items, const RestoreContext& ctx) {
        std::vector<ApplyResult> out;
        for (const RestoreItem& item : items)
            out.push_back(_apply_group([&](const std::vector<RestoreItem>& one, const RestoreContext& c) {
                return std::vector<ApplyResult>{apply(one.front().kind, one.front().data, c)};
            }, {item}, ctx).front());
        return out;
    });
}

}  // namespace print_core
