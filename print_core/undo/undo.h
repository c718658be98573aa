// The undo of the newest backup: what it would put back, in words, and putting it back.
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

#include "print_core/backup/store.h"
#include "print_core/system/system.h"
#include "print_core/util/log.h"
#include "print_core/util/outcome.h"

namespace print_core {

// kind -> description.
extern const std::vector<std::pair<BackupKind, std::string>> KIND_NAMES;

// "讀不到備份資料夾 FOLDER（WHY），沒辦法還原。" for a latest_backup with an error.
std::string unreadable_backups_text(const LatestBackup& latest);

std::string describe_backup(const std::optional<ordered_json>& content);

// The description the undo question shows: describe_backup, and what else the user should
// know before saying yes (the printing turned off again, a later repair that saved nothing).
std::string describe_undo(const LatestBackup& latest);

struct RestoreContext {
    const System& system;  // what puts the settings back
    LogFn log = discard_log;
    std::filesystem::path backup_file = {};  // the file the item comes from
};
// Puts one item back: done, gone when what it saved is no longer on the PC (nothing to put
// back), else failed; the message is the words of its log line.
using Applier =
    std::function<Outcome(const std::string& kind, const ordered_json& data, const RestoreContext& ctx)>;

struct RestoreItem {
    std::string kind;
    ordered_json data;
};
// Puts several items back at once; their results in the same order.
using GroupApplier =
    std::function<std::vector<Outcome>(const std::vector<RestoreItem>& items, const RestoreContext& ctx)>;

// Puts the newest pending backup back, newest item first: the settings between two cleared
// queues together in one run. Unreadable backups are set aside first; items restored are
// marked in the file, so a retry tries only what failed.
// `folder` is the System's backup_dir, or a folder of a test's own.
bool restore_latest(const System& sys, const LogFn& log, const std::filesystem::path& folder);
// The same with `apply` putting back one item at a time.
bool restore_latest(const System& sys, const LogFn& log, const std::filesystem::path& folder,
                    const Applier& apply);

}  // namespace print_core
