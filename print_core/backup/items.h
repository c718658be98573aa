// What a backup item holds, by kind: the one place that knows each kind's JSON fields.
// A backup file keeps the kind's name ("spooler", "printer", "default", "spool") and its
// fields as older versions wrote them; reading is lenient, a field missing in an older file
// reads as its default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace print_core {

using ordered_json = nlohmann::ordered_json;

enum class BackupKind { spooler, printer, default_printer, spool };

// The kind's name in a backup file ("spooler", "printer", "default", "spool").
std::string_view to_string(BackupKind kind);
// The kind a backup file names; nullopt for a name no kind has.
std::optional<BackupKind> backup_kind_from_string(std::string_view name);

// The spooler's start type before it was set to automatic.
struct SpoolerItem {
    std::string start;
};

// A printer's paused and offline states before they were taken off.
struct PrinterItem {
    std::string name;
    bool paused = false;
    bool offline = false;
};

// The default printer before it was changed, and LegacyDefaultPrinterMode (-1: not set).
struct DefaultItem {
    std::string prev;
    std::int64_t legacy = -1;
};

// One job of a cleared queue: its number, printer, document and spool files.
struct SpoolJobRecord {
    std::int64_t id = -1;
    std::string printer;
    std::string doc;
    std::vector<std::string> files;
};

// A cleared queue whose files went into the backup's folder.
struct SpoolItem {
    std::string folder;  // the spool folder the files came from
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
    std::optional<std::vector<SpoolJobRecord>> jobs;  // none in backups from before jobs were kept
    std::vector<std::string> leftovers;               // files of no job
};

// Each item as the JSON of a backup file, fields in the order the file has always had them.
ordered_json to_json(const SpoolerItem& item);
ordered_json to_json(const PrinterItem& item);
ordered_json to_json(const DefaultItem& item);
ordered_json to_json(const SpoolItem& item);

// Each item from an item's "data" in a backup file.
SpoolerItem read_spooler_item(const ordered_json& data);
PrinterItem read_printer_item(const ordered_json& data);
DefaultItem read_default_item(const ordered_json& data);
SpoolItem read_spool_item(const ordered_json& data);

}  // namespace print_core
