// The spool folder: where it is, the spooler's own files in it, and clearing them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "print_core/util/log.h"

namespace print_core {

struct ClearCounts {
    int deleted = 0;  // deleted, or moved to the quarantine
    int failed = 0;
    int left = 0;               // not touched: the spooler ran again before their turn
    bool spooler_back = false;  // the clear stopped there
};

// The spooler's own files: the NNNNN.SHD / NNNNN.SPL pair of each job (also with the "FP"
// of pooled names) and its temporary NNNNN.TMP files. Nothing else in the folder is ours.
bool is_spool_file_name(const std::string& name);
// The job number a spool file carries ("00012.SPL", "FP00012.SHD" -> 12); nullopt for a
// name that is not a spool file.
std::optional<std::int64_t> spool_job_number(const std::string& name);

struct SpoolScan {
    std::string error;                            // the folder cannot be listed: the system's text
    std::vector<std::filesystem::path> spool_files;  // by name
    std::vector<std::string> others;              // regular files that are not spool files
    std::uintmax_t bytes = 0;                     // of the spool files
};
SpoolScan scan_spool_dir(const std::string& folder);

// Deletes the spool files of the folder; anything else there is left and named in the log.
ClearCounts clear_spool_dir(const std::string& folder, const LogFn& log);
// The same for a folder already scanned; with a quarantine folder the files are moved there
// instead of deleted.
// Goes job by job (the files of one job number together); before each job it asks
// `still_stopped`, when given, and stops there when the spooler runs again.
ClearCounts clear_spool_files(const std::string& folder, const SpoolScan& scan,
                              const std::optional<std::filesystem::path>& quarantine, const LogFn& log,
                              const std::function<bool()>& still_stopped = {});

std::string default_spool_dir();

}  // namespace print_core
