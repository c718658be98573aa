#include "quarantine.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "clock.h"
#include "diagnosis.h"
#include "text.h"

namespace print_core {

namespace fs = std::filesystem;

namespace {

const std::string IDSP = "\u3000";
// Keeping the files must leave at least twice their size free on the disk.
constexpr std::uintmax_t FREE_FACTOR = 2;

std::optional<std::uintmax_t> _real_free_space(const fs::path& p) {
    std::error_code ec;
    fs::space_info info = fs::space(p, ec);
    if (ec) return std::nullopt;
    return info.available;
}

std::mutex& _free_lock() {
    static std::mutex m;
    return m;
}

FreeSpaceFn& _free_space() {
    static FreeSpaceFn fn = _real_free_space;
    return fn;
}

std::optional<std::uintmax_t> _free_bytes(const fs::path& p) {
    FreeSpaceFn fn;
    {
        std::lock_guard<std::mutex> hold(_free_lock());
        fn = _free_space();
    }
    return fn(p);
}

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

// Deletes quarantines older than the age limit, and of the rest all but the newest
// (keep - 1): the one about to be made is the last of the ones kept.
void _prune(const fs::path& folder, const LogFn& log) {
    struct Old {
        fs::path path;
        fs::file_time_type when;
    };
    std::vector<Old> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // symlink_status: a link is never followed into somebody else's folder.
        if (!fs::is_directory(it->symlink_status(e2))) continue;
        if (!_ends_with(path_u8(it->path().filename()), ".queue")) continue;
        fs::file_time_type when = fs::last_write_time(it->path(), e2);
        if (!e2) found.push_back({it->path(), when});
    }
    std::sort(found.begin(), found.end(), [](const Old& a, const Old& b) { return a.when > b.when; });
    const auto limit = fs::file_time_type::clock::now() - std::chrono::hours(24 * QUARANTINE_KEEP_DAYS);
    int removed = 0;
    std::uintmax_t freed = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i + 1 < QUARANTINE_KEEP && found[i].when >= limit) continue;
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

}  // namespace

ScopedFreeSpace::ScopedFreeSpace(FreeSpaceFn fn) {
    std::lock_guard<std::mutex> hold(_free_lock());
    saved_ = std::exchange(_free_space(), std::move(fn));
}

ScopedFreeSpace::~ScopedFreeSpace() {
    std::lock_guard<std::mutex> hold(_free_lock());
    _free_space() = std::move(saved_);
}

fs::path quarantine_dir(const fs::path& backup_file) {
    return backup_file.parent_path() / u8path(path_u8(backup_file.stem()) + ".queue");
}

namespace {

// What went into the quarantine, job by job: number, printer, document and file names.
ordered_json _cleared_record(const SpoolChoice& choice) {
    ordered_json jobs = ordered_json::array();
    for (const ClearedJob& j : choice.jobs)
        jobs.push_back({{"id", j.id}, {"printer", j.printer}, {"doc", j.doc}, {"files", j.files}});
    return jobs;
}

}  // namespace

std::optional<fs::path> open_quarantine(Backup& backup, const std::string& spool_dir, const SpoolChoice& choice,
                                        const LogFn& log) {
    const SpoolScan& scan = choice.files;
    if (scan.spool_files.empty()) return std::nullopt;
    auto no_copy = [&](const std::string& why) -> std::optional<fs::path> {
        log(IDSP + "⚠ " + why + "：清掉的列印檔不留備份，直接刪除", LogTag::warn);
        return std::nullopt;
    };
    try {
        std::error_code ec;
        fs::create_directories(backup.folder, ec);
        _prune(backup.folder, log);
        std::optional<std::uintmax_t> free = _free_bytes(backup.folder);
        if (free && *free < scan.bytes + FREE_FACTOR * scan.bytes)
            return no_copy("備份資料夾所在的磁碟只剩 " + fmt_bytes(static_cast<double>(*free)) +
                           "，放不下這次的 " + fmt_bytes(static_cast<double>(scan.bytes)));
        fs::path dir = quarantine_dir(backup.reserve_path());
        ordered_json data;
        data["name"] = spool_dir;
        data["folder"] = spool_dir;
        data["files"] = scan.spool_files.size();
        data["bytes"] = scan.bytes;
        data["jobs"] = _cleared_record(choice);
        data["leftovers"] = choice.leftovers;
        // On disk before the first file moves: whatever happens next, the undo knows where they went.
        backup.add("spool", std::move(data));
        fs::create_directories(dir, ec);
        if (ec) return no_copy("開不了備份資料夾 " + path_u8(dir) + "（" + fs_error_text(ec) + "）");
        return dir;
    } catch (const std::exception& e) {
        return no_copy(e.what());
    }
}

ApplyResult restore_quarantine(const ordered_json& data, const fs::path& backup_file, const LogFn& log) {
    const std::string what = "清掉的列印工作";
    auto folder_it = data.find("folder");
    if (folder_it == data.end() || !folder_it->is_string() || folder_it->get<std::string>().empty())
        return {false, what + "：備份裡沒有記下列印資料夾，沒辦法放回"};
    const std::string folder = folder_it->get<std::string>();
    const fs::path dir = quarantine_dir(backup_file);
    SpoolScan kept = scan_spool_dir(path_u8(dir));
    if (kept.spool_files.empty())
        return {true, what + "已經不在備份裡了（舊的會自動刪掉），沒有東西可以放回", true};

    log(IDSP + "停止列印服務…", LogTag::dim);
    if (!stop_spooler(log)) {
        start_spooler(log);
        return {false, what + "：列印服務停不下來，檔案先留在 " + path_u8(dir)};
    }
    // A job number the spooler has given again since is a newer job: never replaced.
    SpoolScan now_there = scan_spool_dir(folder);
    if (!now_there.error.empty()) {
        start_spooler(log);
        return {false, what + "：讀不到 " + folder + "（" + now_there.error + "），檔案先留在 " + path_u8(dir)};
    }
    const std::set<std::string> newer = _newer_jobs(now_there, kept);
    std::set<std::string> already_back;
    for (const fs::path& f : now_there.spool_files) already_back.insert(_name_key(f));
    int moved = 0, failed = 0;
    std::vector<std::string> left;
    for (const fs::path& f : kept.spool_files) {
        if (newer.count(_job_key(f))) {
            left.push_back(path_u8(f.filename()));
            continue;
        }
        std::error_code ec;
        if (already_back.count(_name_key(f)))
            fs::remove(f, ec);  // the same bytes are back in place: only this copy remains to go
        else
            ec = move_file(f, u8path(folder) / f.filename());
        ++(ec ? failed : moved);
    }
    bool started = start_spooler(log);
    if (!left.empty())
        log(IDSP + "⚠ 佇列裡已經有同號碼的新工作，這 " + std::to_string(left.size()) + " 個檔案沒放回，留在 " +
                path_u8(dir) + "：" + join(left, "、"),
            LogTag::warn);
    if (failed == 0 && left.empty()) {
        std::error_code ignored;
        fs::remove(dir, ignored);  // only when empty
    }
    std::string text = what + "放回佇列了（" + std::to_string(moved) + " 個列印檔）";
    if (failed) text += "，" + std::to_string(failed) + " 個放不回去，留在 " + path_u8(dir);
    if (!started) text += "；列印服務還沒啟動，啟動後才會出現在佇列裡";
    return {failed == 0, text};
}

}  // namespace print_core
