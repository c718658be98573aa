/*
 * Recognises print spool files by name, lists those in a folder, and deletes them or moves them to
 * a quarantine folder. A scan comes first and its result is handed to the clear, so a caller can
 * narrow the list in between, as choose_spool_files does. The clear acts on the scan's paths and
 * does not list the folder again. The job number in a file name ties the steps together: it
 * decides what counts as a spool file and which files are handled as one job.
 */
#include "folder.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "print_core/platform/env.h"
#include "print_core/platform/registry.h"
#include "print_core/system/paths.h"
#include "print_core/util/log_indent.h"
#include "print_core/util/text.h"

namespace print_core {

// Case is ignored and the FP prefix is optional, so "FP00012.SPL" and "12.shd" both give 12.
// "FP.SPL" gives nothing, because no digits remain after the prefix.
std::optional<std::int64_t> spool_job_number(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string ext = ascii_upper(name.substr(dot + 1));
    if (ext != "SHD" && ext != "SPL" && ext != "TMP") return std::nullopt;
    std::string stem = ascii_upper(name.substr(0, dot));
    if (stem.rfind("FP", 0) == 0) stem.erase(0, 2);
    // Eight digits at most keep the number within 99,999,999, so the sum below cannot overflow.
    if (stem.empty() || stem.size() > 8) return std::nullopt;
    std::int64_t number = 0;
    for (char c : stem) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

bool is_spool_file_name(const std::string& name) { return spool_job_number(name).has_value(); }

SpoolScan scan_spool_dir(const std::string& folder) {
    namespace fs = std::filesystem;
    SpoolScan scan;
    std::error_code ec;
    fs::directory_iterator it(u8path(folder), ec);
    if (ec) {
        scan.error = ec.message();
        return scan;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec)) continue;  // subfolders and their contents are never touched
        std::string name = path_u8(it->path().filename());
        if (!is_spool_file_name(name)) {
            scan.others.push_back(name);
            continue;
        }
        std::error_code size_ec;
        std::uintmax_t size = it->file_size(size_ec);
        // A file whose size cannot be read is still listed, so bytes may be lower than the real
        // total.
        if (!size_ec) scan.bytes += size;
        scan.spool_files.push_back(it->path());
    }
    // Directory iteration has no specified order; sorting keeps the result and the names logged
    // from it stable.
    std::sort(scan.spool_files.begin(), scan.spool_files.end());
    std::sort(scan.others.begin(), scan.others.end());
    return scan;
}

namespace {

constexpr std::size_t NAMES_SHOWN = 3;

std::string _some_names(const std::vector<std::string>& names) {
    std::vector<std::string> shown(names.begin(), names.begin() + std::min(names.size(), NAMES_SHOWN));
    return join(shown, "、") + (names.size() > NAMES_SHOWN ? "…" : "");
}

}  // namespace

ClearCounts clear_spool_files(const std::string& folder, const SpoolScan& scan,
                              const std::optional<std::filesystem::path>& quarantine, const LogFn& log,
                              const std::function<bool()>& still_stopped) {
    namespace fs = std::filesystem;
    if (!scan.error.empty()) {
        log(IDSP + "讀不到 " + folder + "：" + scan.error, LogTag::err);
        return {};
    }
    // Job by job: a spooler that comes back finds each job whole, either still queued or kept.
    std::map<std::int64_t, std::vector<fs::path>> jobs;
    for (const fs::path& file : scan.spool_files)
        jobs[spool_job_number(path_u8(file.filename())).value_or(-1)].push_back(file);
    ClearCounts counts;
    for (const auto& [number, files] : jobs) {
        // Asked once before each job, not between its files. After the spooler is back, the
        // remaining jobs are only counted: with three jobs of two files and a return before the
        // second, left is 4.
        if (counts.spooler_back || (still_stopped && !still_stopped())) {
            counts.spooler_back = true;
            counts.left += static_cast<int>(files.size());
            continue;
        }
        for (const fs::path& file : files) {
            std::error_code ec;
            if (quarantine)
                ec = move_file(file, *quarantine / file.filename());
            else if (!fs::remove(file, ec) && !ec)
                ec = std::make_error_code(std::errc::no_such_file_or_directory);
            // Files moved to quarantine count as deleted too.
            ++(ec ? counts.failed : counts.deleted);
        }
    }
    // A mistyped or foreign folder is never emptied of what is not the spooler's.
    if (!scan.others.empty() && scan.spool_files.empty())
        log(IDSP + folder + " 裡沒有列印檔，只有 " + std::to_string(scan.others.size()) +
                " 個別的檔案（" + _some_names(scan.others) + "），整個資料夾都沒有動",
            LogTag::warn);
    else if (!scan.others.empty())
        log(IDSP + "資料夾裡另有 " + std::to_string(scan.others.size()) + " 個不是列印檔的檔案，沒有動（" +
                _some_names(scan.others) + "）",
            LogTag::dim);
    return counts;
}

ClearCounts clear_spool_dir(const std::string& folder, const LogFn& log) {
    return clear_spool_files(folder, scan_spool_dir(folder), std::nullopt, log);
}

std::string default_spool_dir() {
    std::optional<std::string> value = platform::read_default_spool_directory();
    // An empty registry value is treated like a missing one and falls through to the path under
    // SystemRoot.
    if (value && !value->empty()) return expand_env_refs(*value);
    std::optional<std::string> root = platform::get_env("SystemRoot");
    std::string base = root && !root->empty() ? *root : "C:\\Windows";
    return path_u8(u8path(base) / "System32" / "spool" / "PRINTERS");
}

}  // namespace print_core
