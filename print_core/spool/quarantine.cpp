#include "quarantine.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "print_core/platform/files.h"
#include "print_core/spooler/service.h"
#include "print_core/system/paths.h"
#include "print_core/system/system.h"
#include "print_core/util/clock.h"
#include "print_core/util/log_indent.h"
#include "print_core/util/text.h"

namespace print_core {

namespace fs = std::filesystem;

namespace {

// Written and removed again to learn whether the backups folder takes files. Not a backup's name.
const char* const WRITE_PROBE_FILE = "write-check";
// Keeping the files must leave at least twice their size free on the disk.
constexpr std::uintmax_t FREE_FACTOR = 2;

std::uintmax_t _tree_bytes(const fs::path& dir) {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2)) {
            std::uintmax_t n = it->file_size(e2);
            if (!e2) total += n;
        }
    }
    return total;
}

bool _ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The backup a quarantine belongs to: "STAMP.queue" beside "STAMP.json", or "STAMP.restored"
// once undone.
std::optional<BackupOrder> _quarantine_order(const fs::path& queue) {
    const std::string stem = path_u8(queue.stem());
    for (const char* ending : {".json", ".restored"})
        if (std::optional<BackupOrder> order = read_backup_order(queue.parent_path() / u8path(stem + ending)))
            return order;
    return std::nullopt;
}

// Deletes quarantines older than the age limit, and of the rest all but the newest
// (keep - 1): the one about to be made is the last of the ones kept. Old and new are the
// tool's own sequence and UTC time in the backups, never the folders' times, which a clock
// set wrong once or a copied profile changes. A quarantine whose backup cannot be read is
// never pruned: nothing tells its age, and it may be the only copy of the newest run.
void _prune(const System& sys, const fs::path& folder, const LogFn& log) {
    struct Old {
        fs::path path;
        BackupOrder order;
    };
    std::vector<Old> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // symlink_status: a link is never followed into somebody else's folder.
        if (!fs::is_directory(it->symlink_status(e2))) continue;
        if (!_ends_with(path_u8(it->path().filename()), ".queue")) continue;
        if (std::optional<BackupOrder> order = _quarantine_order(it->path())) found.push_back({it->path(), *order});
    }
    std::sort(found.begin(), found.end(), [](const Old& a, const Old& b) { return b.order < a.order; });
    const std::string limit = backup_utc(sys.now() - std::chrono::hours(24 * QUARANTINE_KEEP_DAYS));
    int removed = 0;
    std::uintmax_t freed = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const bool too_old = !found[i].order.utc.empty() && found[i].order.utc < limit;
        if (i + 1 < QUARANTINE_KEEP && !too_old) continue;
        std::uintmax_t bytes = _tree_bytes(found[i].path);
        std::error_code e2;
        fs::remove_all(found[i].path, e2);
        if (e2) continue;
        ++removed;
        freed += bytes;
    }
    if (removed)
        log(IDSP + "刪掉 " + std::to_string(removed) + " 份舊的「清掉的列印工作」備份（超過 " +
                std::to_string(QUARANTINE_KEEP_DAYS) + " 天或超過 " + std::to_string(QUARANTINE_KEEP) +
                " 份），騰出 " + fmt_bytes(static_cast<double>(freed)),
            LogTag::dim);
}

// "00017.SPL" -> "00017", "fp00004.tmp" -> "FP00004": the files of one job share it.
std::string _job_key(const fs::path& file) { return ascii_upper(path_u8(file.stem())); }

std::string _name_key(const fs::path& file) { return ascii_upper(path_u8(file.filename())); }

bool _same_bytes(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    if (fs::file_size(a, ea) != fs::file_size(b, eb) || ea || eb) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    }
    return fa.eof() && fb.eof();
}

// The job numbers the spooler has given to newer jobs since the queue was cleared. What an
// interrupted clear or undo of this quarantine left in the spool folder is no newer job: a
// file there that is byte for byte the one kept here is the tool's own copy, and a job whose
// files there share no name with the ones kept here is one whose move was cut in two.
std::set<std::string> _newer_jobs(const SpoolScan& now_there, const SpoolScan& kept) {
    std::map<std::string, fs::path> kept_by_name;
    for (const fs::path& f : kept.spool_files) kept_by_name[_name_key(f)] = f;
    std::set<std::string> newer;
    for (const fs::path& f : now_there.spool_files) {
        auto it = kept_by_name.find(_name_key(f));
        if (it != kept_by_name.end() && !_same_bytes(f, it->second)) newer.insert(_job_key(f));
    }
    return newer;
}

// Keeping the files must leave room on the disk; the reason when it would not.
std::optional<std::string> _room_problem(const System& sys, const fs::path& folder, const SpoolScan& scan) {
    std::optional<std::uintmax_t> free = sys.free_space(folder);
    if (!free || *free >= scan.bytes + FREE_FACTOR * scan.bytes) return std::nullopt;
    return "備份資料夾所在的磁碟只剩 " + fmt_bytes(static_cast<double>(*free)) + "，放不下這次的 " +
           fmt_bytes(static_cast<double>(scan.bytes));
}

}  // namespace

Outcome quarantine_room(const System& sys, const Backup& backup, const SpoolScan& scan) {
    std::error_code ec;
    fs::create_directories(backup.folder, ec);
    if (ec) {
        const std::string why = fs_error_text(ec);
        return Outcome::failed("開不了備份資料夾 " + path_u8(backup.folder) + "（" + why + "）", why);
    }
    // A folder can exist and still refuse files (read-only, no rights): write one to see.
    const std::string probe = path_u8(backup.folder / WRITE_PROBE_FILE);
    if (const Outcome probed = platform::write_file_atomic(probe, probe + ".tmp", "ok"); !probed.ok())
        return Outcome::failed("備份資料夾 " + path_u8(backup.folder) + " 寫不進去（" + probed.detail + "）",
                               probed.detail);
    fs::remove(u8path(probe), ec);
    if (std::optional<std::string> full = _room_problem(sys, backup.folder, scan))
        return Outcome::failed(*full);
    return Outcome::done();
}

fs::path quarantine_dir(const fs::path& backup_file) {
    return backup_file.parent_path() / u8path(path_u8(backup_file.stem()) + ".queue");
}

namespace {

// What went into the quarantine, job by job: number, printer, document and file names.
std::vector<SpoolJobRecord> _cleared_record(const SpoolChoice& choice) {
    std::vector<SpoolJobRecord> jobs;
    for (const ClearedJob& j : choice.jobs) jobs.push_back({j.id, j.printer, j.doc, j.files});
    return jobs;
}

}  // namespace

std::optional<fs::path> open_quarantine(const System& sys, Backup& backup, const std::string& spool_dir,
                                        const SpoolChoice& choice, const LogFn& log) {
    const SpoolScan& scan = choice.files;
    if (scan.spool_files.empty()) return std::nullopt;
    auto no_copy = [&](const std::string& why) -> std::optional<fs::path> {
        log(IDSP + "⚠ " + why, LogTag::warn);
        return std::nullopt;
    };
    try {
        std::error_code ec;
        fs::create_directories(backup.folder, ec);
        _prune(sys, backup.folder, log);
        if (std::optional<std::string> full = _room_problem(sys, backup.folder, scan)) return no_copy(*full);
        if (const Outcome reserved = backup.reserve_path(); !reserved.ok()) return no_copy(reserved.message);
        fs::path dir = quarantine_dir(*backup.path);
        SpoolItem item;
        item.folder = spool_dir;
        item.files = scan.spool_files.size();
        item.bytes = scan.bytes;
        item.jobs = _cleared_record(choice);
        item.leftovers = choice.leftovers;
        // On disk before the first file moves: whatever happens next, the undo knows where they went.
        backup.add(item);
        fs::create_directories(dir, ec);
        if (ec) return no_copy("開不了備份資料夾 " + path_u8(dir) + "（" + fs_error_text(ec) + "）");
        return dir;
    } catch (const std::exception& e) {
        return no_copy(e.what());
    }
}

namespace {

// What becomes of one kept file on undo.
enum class Fate {
    confirmed,    // its job's printer is there (or it is a leftover): its copy goes once the spooler runs
    unconfirmed,  // which printer it belongs to is not recorded: put back, its copy kept all the same
    gone,         // its job's printer is no longer on the PC: the spooler would drop it, so it stays
};

struct KeptJobs {
    std::map<std::string, std::string> printer_of;  // file name key -> its job's printer ("" unknown)
    std::map<std::string, std::string> doc_of;      // file name key -> its job's document
    std::set<std::string> leftovers;                // file name keys
    bool recorded = false;                          // the item lists its jobs (newer backups do)
};

KeptJobs _kept_jobs(const SpoolItem& item) {
    KeptJobs kept;
    if (!item.jobs) return kept;
    kept.recorded = true;
    for (const SpoolJobRecord& job : *item.jobs) {
        for (const std::string& f : job.files) {
            kept.printer_of[ascii_upper(f)] = job.printer;
            kept.doc_of[ascii_upper(f)] = job.doc;
        }
    }
    for (const std::string& f : item.leftovers) kept.leftovers.insert(ascii_upper(f));
    return kept;
}

Fate _fate(const fs::path& file, const KeptJobs& kept, const std::set<std::string>& printers) {
    const std::string key = _name_key(file);
    auto it = kept.printer_of.find(key);
    if (it == kept.printer_of.end())
        return kept.recorded ? Fate::confirmed : Fate::unconfirmed;  // a leftover, or an older backup
    if (it->second.empty()) return Fate::unconfirmed;
    return printers.count(it->second) ? Fate::confirmed : Fate::gone;
}

// "「報價單.pdf」（EPSON）、…": the documents of the jobs whose printer is gone.
std::string _gone_text(const std::vector<fs::path>& files, const KeptJobs& kept) {
    std::set<std::string> seen;
    std::vector<std::string> shown;
    for (const fs::path& f : files) {
        const std::string key = _name_key(f);
        const std::string item = "「" + kept.doc_of.at(key) + "」（" + kept.printer_of.at(key) + "）";
        if (seen.insert(_job_key(f) + item).second) shown.push_back(item);
    }
    return join(shown, "、");
}

}  // namespace

Outcome restore_quarantine(const System& sys, const SpoolItem& item, const fs::path& backup_file,
                           const LogFn& log) {
    const std::string what = "清掉的列印工作";
    if (item.folder.empty()) return Outcome::failed(what + "：備份裡沒有記下列印資料夾，沒辦法放回");
    const std::string& folder = item.folder;
    const fs::path dir = quarantine_dir(backup_file);
    SpoolScan kept = scan_spool_dir(path_u8(dir));
    if (kept.spool_files.empty()) {
        std::error_code ec;
        if (fs::is_directory(dir, ec))
            return Outcome::gone(what + "沒有收進備份（" + path_u8(dir) + " 是空的），沒有東西可以放回");
        return Outcome::gone(what + "的備份 " + path_u8(dir) + " 已經不在了，沒有東西可以放回");
    }
    const KeptJobs jobs = _kept_jobs(item);
    // Which printers are there is read by the stop-and-start run itself, before its stop.
    const bool asks_printers = std::any_of(jobs.printer_of.begin(), jobs.printer_of.end(),
                                           [](const auto& entry) { return !entry.second.empty(); });
    std::set<std::string> printers;
    std::vector<fs::path> to_put_back, gone;
    bool no_printers = false;  // the printers could not be read: nothing goes back

    log(IDSP + "停止列印服務…", LogTag::dim);
    int copied = 0, failed = 0;
    std::vector<std::string> left;
    std::vector<fs::path> back;  // in the spool folder now, byte for byte the kept copy
    std::optional<std::string> unreadable;
    bool stopped = false;
    // Stopped and started in one run, as the clear does it; the files go back in between.
    const bool started = stop_and_start_spooler(
        sys, log, false, asks_printers, [&](const StopSeen& seen, const StillStopped& still_stopped) {
            // Only into the folder of a spooler that is stopped for sure: as the run saw it after
            // its stop (read here when it did not say), and not running again since.
            const std::string status = seen.status.empty() ? spooler_status(sys) : seen.status;
            if (status != "Stopped" || !still_stopped()) return;
            stopped = true;
            if (asks_printers) {
                std::string error = seen.printers_error;
                std::optional<std::set<std::string>> now_there = seen.printers;
                if (!now_there && error.empty()) now_there = read_spooler_printers(sys, error);
                if (!now_there) {
                    no_printers = true;
                    return;
                }
                printers = std::move(*now_there);
            }
            for (const fs::path& f : kept.spool_files)
                (_fate(f, jobs, printers) == Fate::gone ? gone : to_put_back).push_back(f);
            if (to_put_back.empty()) return;
            // A job number the spooler has given again since is a newer job: never replaced.
            SpoolScan now_there = scan_spool_dir(folder);
            if (!now_there.error.empty()) {
                unreadable = now_there.error;
                return;
            }
            const std::set<std::string> newer = _newer_jobs(now_there, kept);
            std::set<std::string> already_back;
            for (const fs::path& f : now_there.spool_files) already_back.insert(_name_key(f));
            for (const fs::path& f : to_put_back) {
                if (newer.count(_job_key(f))) {
                    left.push_back(path_u8(f.filename()));
                    continue;
                }
                // By copy: the kept file stays until the jobs are back in a running spooler's queue.
                std::error_code ec;
                if (!already_back.count(_name_key(f))) ec = copy_file_new(f, u8path(folder) / f.filename());
                if (ec) {
                    ++failed;
                    continue;
                }
                ++copied;
                back.push_back(f);
            }
        });
    if (!stopped) return Outcome::failed(what + "：列印服務停不下來，檔案先留在 " + path_u8(dir));
    if (no_printers)
        return Outcome::failed(
            what +
            "：讀不到這台電腦上有哪些印表機，先不放回（放回沒有印表機的工作會被列印服務丟掉）；檔案留在 " +
            path_u8(dir));
    const std::string gone_note =
        gone.empty() ? ""
                     : "⚠ 這些文件的印表機已經不在這台電腦上，先留在 " + path_u8(dir) + "：" + _gone_text(gone, jobs) +
                           "。把印表機加回來後，再按一次「還原上一次的修改」就會放回佇列";
    if (to_put_back.empty()) {
        log(IDSP + gone_note, LogTag::warn);
        return Outcome::failed(what + "一個都沒有放回：它們的印表機已經不在了");
    }
    if (unreadable)
        return Outcome::failed(
            what + "：讀不到 " + folder + "（" + *unreadable + "），檔案先留在 " + path_u8(dir), *unreadable);
    if (!left.empty())
        log(IDSP + "⚠ 佇列裡已經有同號碼的新工作，這 " + std::to_string(left.size()) + " 個檔案沒放回，留在 " +
                path_u8(dir) + "：" + join(left, "、"),
            LogTag::warn);
    bool copies_kept = false;
    if (started) {
        for (const fs::path& f : back) {
            if (_fate(f, jobs, printers) != Fate::confirmed) {
                copies_kept = true;
                continue;
            }
            std::error_code ignored;
            fs::remove(f, ignored);
        }
        std::error_code ignored;
        fs::remove(dir, ignored);  // only when empty
    }
    if (!gone_note.empty()) log(IDSP + gone_note, LogTag::warn);
    std::string text = what + "放回佇列了（" + std::to_string(copied) + " 個列印檔）";
    if (failed) text += "，" + std::to_string(failed) + " 個放不回去，留在 " + path_u8(dir);
    if (!started) text += "；列印服務還沒啟動，啟動後才會出現在佇列裡（備份先留在 " + path_u8(dir) + "）";
    if (started && copies_kept) text += "；備份裡的複本先留在 " + path_u8(dir) + "，確定文件都回來了再刪";
    if (!gone.empty()) text += "；" + std::to_string(gone.size()) + " 個列印檔的印表機已經不在，留在備份裡";
    return Outcome::done_if(failed == 0 && started && gone.empty(), text);
}

}  // namespace print_core
