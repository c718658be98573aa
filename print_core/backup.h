// Backups of the settings a repair run changes, and their undo.
#pragma once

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

// APPDATA\Corvelin\backups, or the same under the program's folder without APPDATA.
std::filesystem::path backup_dir();

struct BackupItem {
    std::string kind;   // "spooler", "printer", "default"
    ordered_json data;  // fields in the documented order
};

// The saved old values of one repair run and its file.
class Backup {
public:
    explicit Backup(std::filesystem::path folder = backup_dir());

    // Stores an item and rewrites the file; a second item of the same identity (kind and
    // data "name") is dropped. Throws when the folder or the file cannot be written.
    void add(const std::string& kind, ordered_json data);

    std::filesystem::path folder;
    std::optional<std::filesystem::path> path;
    std::vector<BackupItem> items;
};

struct LatestBackup {
    std::optional<std::filesystem::path> path;
    std::optional<ordered_json> content;
};
LatestBackup latest_backup(const std::filesystem::path& folder = backup_dir());

std::string describe_backup(const std::optional<ordered_json>& content);

struct ApplyResult {
    bool ok = false;
    std::string text;
};
using Applier = std::function<ApplyResult(const std::string& kind, const ordered_json& data)>;

ApplyResult _apply_restore(const std::string& kind, const ordered_json& data);

bool restore_latest(const LogFn& log, const std::filesystem::path& folder = backup_dir(),
                    const Applier& apply = _apply_restore);

}  // namespace print_core
