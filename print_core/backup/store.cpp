#include "store.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "print_core/platform/files.h"
#include "print_core/util/clock.h"
#include "print_core/util/json_fields.h"
#include "print_core/util/text.h"

namespace print_core {

namespace fs = std::filesystem;

namespace {

// Next to the backups: the last repair run that saved nothing. Not a backup's name.
const char* const LAST_RUN_FILE = "last_repair";
// The last number of the sequence given out.
const char* const SEQUENCE_FILE = "sequence";

// The same in UTC, which a time-zone move does not change.
std::string _utc_time(Clock::time_point t) {
    static std::mutex lock;
    std::time_t secs = Clock::to_time_t(t);
    char buf[64] = {};
    std::lock_guard<std::mutex> hold(lock);
    const std::tm* tm = std::gmtime(&secs);
    if (!tm || std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", tm) == 0) return "";
    return buf;
}


using json_fields::_flag;
using json_fields::_int;
using json_fields::_str;

bool _exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool _digits(const std::string& s, std::size_t from, std::size_t n) {
    if (from + n > s.size()) return false;
    for (std::size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Everything that would make reusing `stem` collide with an earlier run's files.
bool _stem_used(const fs::path& folder, const std::string& stem) {
    for (const char* ending : {".json", ".restored", ".broken", ".queue"})
        if (_exists(folder / u8path(stem + ending))) return true;
    return false;
}

// "STAMP.json", then "STAMP_2.json", "STAMP_3.json"... with the clock read afresh at each try.
fs::path _new_file_name(const fs::path& folder, const std::function<Clock::time_point()>& now) {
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
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        if (text.size() > MAX_BACKUP_BYTES) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return text;
}

// A document as the tool writes it: an object with an array of items, each an object with
// a text kind and, when present, an object of data.
bool _is_backup_document(const ordered_json& j) {
    if (!j.is_object()) return false;
    auto items = j.find("items");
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
    ordered_json j = ordered_json::parse(*text, nullptr, false);
    if (j.is_discarded() || !_is_backup_document(j)) return std::nullopt;
    return j;
}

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
    return std::tie(a.seq, a.utc, a.name) < std::tie(b.seq, b.utc, b.name);
}

struct Scan {
    std::string error;  // the folder exists but cannot be listed
    std::vector<Found> pending;
    std::vector<fs::path> broken;
};

Scan _scan(const fs::path& folder) {
    Scan scan;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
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
        if (!size_ec && size <= MAX_BACKUP_BYTES) content = _read_backup(it->path());
        if (!content) {
            scan.broken.push_back(it->path());
            continue;
        }
        Found f{it->path(), std::move(*content), 0, "", name};
        f.seq = std::max<std::int64_t>(0, _int(f.content, "seq", 0));
        f.utc = _str(f.content, "utc");
        scan.pending.push_back(std::move(f));
    }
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

std::string _document(const std::vector<BackupItem>& items, std::int64_t seq, const std::string& utc,
                      Clock::time_point at) {
    ordered_json doc;
    doc["time"] = local_time_text(at, "%Y-%m-%d %H:%M:%S");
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

std::string _cannot_write(const fs::path& where, const std::string& why) {
    return "備份檔寫不進去（" + path_u8(where) + "：" + why + "），為了能改回來，這一步沒有做。";
}

std::int64_t _read_counter(const fs::path& folder) {
    std::error_code ec;
    fs::path p = folder / SEQUENCE_FILE;
    if (!fs::is_regular_file(p, ec)) return -1;
    std::optional<std::string> text = _read_small(p);
    if (!text) return -1;
    ordered_json j = ordered_json::parse(*text, nullptr, false);
    std::int64_t n = _int(j, "seq", -1);
    return n >= 0 ? n : -1;
}

}  // namespace

bool is_backup_file_name(const std::string& name) {
    // 8 digits, '_', 6 digits, then ".json" or "_N.json".
    if (name.size() < 20 || !_digits(name, 0, 8) || name[8] != '_' || !_digits(name, 9, 6)) return false;
    if (name.compare(name.size() - 5, 5, ".json") != 0) return false;
    const std::string rest = name.substr(15, name.size() - 20);
    if (rest.empty()) return true;
    return rest.size() >= 2 && rest.size() <= 6 && rest[0] == '_' && rest[1] != '0' &&
           _digits(rest, 1, rest.size() - 1);
}

std::string fs_error_text(const std::error_code& ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return "沒有權限";
    if (ec == std::errc::read_only_file_system) return "磁碟是唯讀的";
    if (ec == std::errc::no_space_on_device) return "磁碟滿了";
    if (ec == std::errc::no_such_file_or_directory) return "資料夾不存在";
    if (ec == std::errc::not_a_directory) return "路徑上有同名的檔案擋著";
    return ec.message();
}

std::optional<BackupOrder> read_backup_order(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::optional<ordered_json> doc = _read_backup(file);
    if (!doc) return std::nullopt;
    return BackupOrder{std::max<std::int64_t>(0, _int(*doc, "seq", 0)), _str(*doc, "utc"), path_u8(file.filename())};
}

std::string backup_utc(Clock::time_point t) { return _utc_time(t); }

Backup::Backup(fs::path folder_, std::function<Clock::time_point()> now)
    : folder(std::move(folder_)), now_(std::move(now)) {}

Backup::Backup(const System& sys) : Backup(sys.backup_dir, sys.now) {}

Outcome Backup::reserve_path() {
    if (path) return Outcome::done();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        const std::string why = fs_error_text(ec);
        return Outcome::failed(_cannot_write(folder, why), why);
    }
    seq_ = _next_seq(folder);
    utc_ = _utc_time(now_());
    path = _new_file_name(folder, now_);
    return Outcome::done();
}

void Backup::add(BackupKind kind, ordered_json data) {
    std::string name = _str(data, "name");
    for (const BackupItem& item : items)
        if (item.kind == kind && _str(item.data, "name") == name) return;
    if (const Outcome reserved = reserve_path(); !reserved.ok()) throw std::runtime_error(reserved.message);
    items.push_back({kind, std::move(data)});
    std::string target = path_u8(*path);
    const Outcome written =
        platform::write_file_atomic(target, target + ".tmp", _document(items, seq_, utc_, now_()));
    if (!written.ok()) {
        items.pop_back();  // not on disk, so not stored: a retry may store it again
        throw std::runtime_error(_cannot_write(*path, written.detail));
    }
}

void note_repair_run(const std::vector<std::string>& names, const fs::path& folder, Clock::time_point at) {
    try {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return;
        ordered_json doc;
        doc["seq"] = _next_seq(folder);
        doc["time"] = local_time_text(at, "%Y-%m-%d %H:%M:%S");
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
    if (!j.is_object()) return std::nullopt;
    RepairRun run{_int(j, "seq", 0), _str(j, "time"), _str(j, "names")};
    if (run.seq <= 0) return std::nullopt;
    return run;
}

LatestBackup latest_backup(const fs::path& folder) {
    Scan scan = _scan(folder);
    LatestBackup out;
    out.folder = folder;
    out.error = scan.error;
    out.broken = scan.broken;
    if (scan.pending.empty()) return out;
    const Found& newest = scan.pending.back();
    out.path = newest.path;
    out.content = newest.content;
    std::optional<RepairRun> run = last_repair_run(folder);
    if (run && run->seq > newest.seq) out.later_run = run;
    const std::string newest_name = path_u8(newest.path.filename());
    for (const fs::path& p : scan.broken)
        if (path_u8(p.filename()) > newest_name) out.newer_broken = p;
    return out;
}

// "NAME.json" -> "NAME.broken" (or "NAME.broken2"...): out of the way, kept for a person to look at.
std::optional<fs::path> set_backup_aside(const fs::path& p) {
    std::string stem = path_u8(p.stem());
    for (int n = 1; n < 100; ++n) {
        fs::path to = p.parent_path() / u8path(stem + ".broken" + (n > 1 ? std::to_string(n) : ""));
        if (_exists(to)) continue;
        std::error_code ec;
        fs::rename(p, to, ec);
        return ec ? std::nullopt : std::optional<fs::path>(to);
    }
    return std::nullopt;
}

// Marks item `index` as restored and writes the file again, atomically.
Outcome mark_item_restored(const fs::path& file, ordered_json& doc, std::size_t index) {
    doc["items"][index]["restored"] = true;
    std::string target = path_u8(file);
    return platform::write_file_atomic(target, target + ".tmp", _dump(doc));
}

}  // namespace print_core
