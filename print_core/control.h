// The small operations every repair and restore stands on: the spooler service, the
// spool folder, a printer's paused / work-offline state and the default printer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>
#include <string>
#include <utility>

#include "log.h"

namespace print_core {

// The fixed service scripts.
extern const std::string SPOOLER_STATUS_PS;  // "(Get-Service Spooler).Status"
extern const std::string STOP_SPOOLER_PS;
extern const std::string START_SPOOLER_PS;

std::string spooler_status();
bool stop_spooler(const LogFn& log);
bool start_spooler(const LogFn& log);

struct ClearCounts {
    int deleted = 0;  // deleted, or moved to the quarantine
    int failed = 0;
};

// The spooler's own files: the NNNNN.SHD / NNNNN.SPL pair of each job (also with the "FP"
// of pooled names) and its temporary NNNNN.TMP files. Nothing else in the folder is ours.
bool is_spool_file_name(const std::string& name);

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
ClearCounts clear_spool_files(const std::string& folder, const SpoolScan& scan,
                              const std::optional<std::filesystem::path>& quarantine, const LogFn& log);

// Moves a file without ever replacing one: a rename, or on another volume a copy (under a
// temporary name, then renamed) followed by deleting the source.
std::error_code move_file(const std::filesystem::path& from, const std::filesystem::path& to);

std::string default_spool_dir();

// Expands %NAME%, $NAME and ${NAME}; names that are not set stay as written.
std::string expand_env_refs(const std::string& s);

struct OpResult {
    bool ok = false;
    std::string text;  // the last 200 characters of the trimmed script output
};

// The script texts, exposed so that tests and the simulator can see exactly what is sent.
std::string set_printer_state_script(const std::string& name, bool paused, bool offline);
std::string set_default_printer_script(const std::string& name, int legacy);
// "Set-Service Spooler -StartupType START -ErrorAction Stop"; START is one of the fixed words.
std::string set_start_type_script(const std::string& start);

OpResult set_printer_state(const std::string& name, bool paused = false, bool offline = false);
OpResult set_default_printer(const std::string& name, int legacy = 1);

// The printer name in a "NAME,winspool,PORT" value (the name may hold commas).
std::string device_name(const std::optional<std::string>& device);

}  // namespace print_core
