// The store of backups: where the files are, their names and order, and the saving of one
// repair run's old values. Putting them back is undo.h's; what lives beside a backup (the
// kept spool files of quarantine.h) needs only this.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "items.h"
#include "print_core/system/system.h"
#include "print_core/util/clock.h"
#include "print_core/util/outcome.h"

namespace print_core {

using ordered_json = nlohmann::ordered_json;

// A backup file is never larger than this; a bigger file of a backup's name is not one of
// ours and is never read into memory.
inline constexpr std::uintmax_t MAX_BACKUP_BYTES = 1 << 20;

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
    BackupKind kind;
    ordered_json data;  // as backup_items writes it
};

// The saved old values of one repair run and its file.
class Backup {
public:
    // In `folder`, named by the time `now` gives when the file is made.
    Backup(std::filesystem::path folder, std::function<Clock::time_point()> now);
    // In the System's backup folder, by its clock.
    explicit Backup(const System& sys);

    // Stores an item and rewrites the file; a second item of the same identity (kind and
    // data "name") is dropped. Throws, with a message for the user, when the folder or the
    // file cannot be written: a repair step stops there, before it changes what it could not
    // save, and the run of the steps reports it as that step's failure.
    void add(const SpoolerItem& item) { add(BackupKind::spooler, to_json(item)); }
    void add(const PrinterItem& item) { add(BackupKind::printer, to_json(item)); }
    void add(const DefaultItem& item) { add(BackupKind::default_printer, to_json(item)); }
    void add(const SpoolItem& item) { add(BackupKind::spool, to_json(item)); }
    // The same with the item's data as a file holds it (tests write older files with it).
    void add(BackupKind kind, ordered_json data);

    // The run's file name in `path`, chosen (and the folder created) now when no item is
    // stored yet, for things that live next to the file. Failed, with the message add would
    // throw, when the folder cannot be made.
    Outcome reserve_path();

    // Whether the file holds an item, written and flushed to the disk: a path chosen by
    // reserve_path is no backup yet.
    bool saved() const { return !items.empty(); }

    std::filesystem::path folder;
    std::optional<std::filesystem::path> path;
    std::vector<BackupItem> items;

private:
    std::function<Clock::time_point()> now_;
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
// Records a run of `keys` at `at` that stored nothing; runs that change nothing on the PC (a
// test page, opening the settings) are not recorded. Never throws.
void note_repair_run(const std::vector<std::string>& names, const std::filesystem::path& folder,
                     Clock::time_point at);
std::optional<RepairRun> last_repair_run(const std::filesystem::path& folder);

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
// `folder` is the System's backup_dir, or a folder of a test's own.
LatestBackup latest_backup(const std::filesystem::path& folder);
// The backup file `p`, which cannot be read, renamed out of the way ("NAME.broken",
// "NAME.broken2"...) and kept for a person to look at; none when it cannot be renamed.
std::optional<std::filesystem::path> set_backup_aside(const std::filesystem::path& p);

// Marks item `index` of the backup `doc` (the content of `file`) as put back and writes the
// file again, atomically, so that a retry tries only what failed. Failed with the system's
// error text as the detail when the file cannot be written.
Outcome mark_item_restored(const std::filesystem::path& file, ordered_json& doc, std::size_t index);

// Plain words for a failed file operation ("沒有權限", "磁碟滿了"...), else the system's text.
std::string fs_error_text(const std::error_code& ec);

}  // namespace print_core
