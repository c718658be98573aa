// Backups of the settings a repair run changes, and their undo.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "log.h"

namespace print_core {

using ordered_json = nlohmann::ordered_json;

// kind -> description.
extern const std::vector<std::pair<std::string, std::string>> KIND_NAMES;

// A backup file is never larger than this; a bigger file of a backup's name is not one of
// ours and is never read into memory.
inline constexpr std::uintmax_t MAX_BACKUP_BYTES = 1 << 20;

// APPDATA\Corvelin\backups, or the same under the program's folder without APPDATA.
std::filesystem::path backup_dir();

// "YYYYMMDD_HHMMSS.json" or "YYYYMMDD_HHMMSS_N.json": the names the tool gives its backups.
bool is_backup_file_name(const std::string& name);

// Where a backup stands in the order the tool wrote them: its sequence number (0 for files
// from before the sequence was kept), its UTC time and its file name, compared in that order.
struct BackupOrder {
    std::int64_t seq = 0;
    std::string utc;  // "YYYY-MM-DDTHH:MM:SSZ", "" when not recorded
    std::string name;
    auto operator<=>(const BackupOrder&) const = default;
};
// The order of the backup file `file` (".json" or ".restored"), none when it cannot be read.
std::optional<BackupOrder> read_backup_order(const std::filesystem::path& file);
// `t` in the form of a backup's "utc".
std::string backup_utc(std::chrono::system_clock::time_point t);

struct BackupItem {
    std::string kind;   // "spooler", "printer", "default", "spool"
    ordered_json data;  // fields in the documented order
};

// The saved old values of one repair run and its file.
class Backup {
public:
    explicit Backup(std::filesystem::path folder = backup_dir());

    // Stores an item and rewrites the file; a second item of the same identity (kind and
    // data "name") is dropped. Throws, with a message for the user, when the folder or the
    // file cannot be written.
    void add(const std::string& kind, ordered_json data);

    // The run's file name, chosen (and the folder created) now when no item is stored yet,
    // for things that live next to the file. Throws as add does.
    const std::filesystem::path& reserve_path();

    // Whether the file holds an item, written and flushed to the disk: a path chosen by
    // reserve_path is no backup yet.
    bool saved() const { return !items.empty(); }

    std::filesystem::path folder;
    std::optional<std::filesystem::path> path;
    std::vector<BackupItem> items;

private:
    std::int64_t seq_ = 0;
    std::string utc_;
};

// The last repair run that saved nothing (a queue cleared, the spooler restarted, a printer
// removed), kept so that the undo question can say its backup is older than that run.
struct RepairRun {
    std::int64_t seq = 0;
    std::string time;   // local "%Y-%m-%d %H:%M:%S"
    std::string names;  // the repairs' names joined by "、"
};
// Records a run of `keys` that stored nothing; runs that change nothing on the PC (a test
// page, opening the settings) are not recorded. Never throws.
void note_repair_run(const std::vector<std::string>& names, const std::filesystem::path& folder = backup_dir());
std::optional<RepairRun> last_repair_run(const std::filesystem::path& folder = backup_dir());

struct LatestBackup {
    std::filesystem::path folder;               // where the backups were looked for
    std::optional<std::filesystem::path> path;  // the newest pending backup that can be read
    std::optional<ordered_json> content;
    std::vector<std::filesystem::path> broken;  // pending backups that cannot be read
    std::string error;                          // why the folder cannot be read, "" when it can
    std::optional<RepairRun> later_run;         // a run newer than `path` that saved nothing
    // A broken backup newer than `path` (by the tool's own file names, the only order a
    // broken file still tells): the newest change, which cannot be undone.
    std::optional<std::filesystem::path> newer_broken;
};
LatestBackup latest_backup(const std::filesystem::path& folder = backup_dir());
// "讀不到備份資料夾 FOLDER（WHY），沒辦法還原。" for a latest_backup with an error.
std::string unreadable_backups_text(const LatestBackup& latest);

std::string describe_backup(const std::optional<ordered_json>& content);

// The description the undo question shows: describe_backup, and what else the user should
// know before saying yes (the printing turned off again, a later repair that saved nothing).
std::string describe_undo(const LatestBackup& latest);

struct ApplyResult {
    bool ok = false;
    std::string text;
    bool gone = false;  // what was saved no longer exists: nothing to put back, counts as done
};

struct RestoreContext {
    LogFn log = discard_log;
    std::filesystem::path backup_file;  // the file the item comes from
};
using Applier =
    std::function<ApplyResult(const std::string& kind, const ordered_json& data, const RestoreContext& ctx)>;

ApplyResult _apply_restore(const std::string& kind, const ordered_json& data,
                           const RestoreContext& ctx = {});

struct RestoreItem {
    std::string kind;
    ordered_json data;
};
// Puts several items back at once; their results in the same order.
using GroupApplier =
    std::function<std::vector<ApplyResult>(const std::vector<RestoreItem>& items, const RestoreContext& ctx)>;
// The settings of the items (start type, printer states, default printer) in one PowerShell
// run; a cleared queue, which needs the spooler stopped, as _apply_restore puts it back.
std::vector<ApplyResult> _apply_restore_group(const std::vector<RestoreItem>& items, const RestoreContext& ctx = {});

// Puts the newest pending backup back, newest item first: the settings between two cleared
// queues together in one run. Unreadable backups are set aside first; items restored are
// marked in the file, so a retry tries only what failed.
bool restore_latest(const LogFn& log, const std::filesystem::path& folder = backup_dir());
// The same with `apply` putting back one item at a time.
bool restore_latest(const LogFn& log, const std::filesystem::path& folder, const Applier& apply);

// Plain words for a failed file operation ("沒有權限", "磁碟滿了"...), else the system's text.
std::string fs_error_text(const std::error_code& ec);

}  // namespace print_core
