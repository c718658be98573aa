/*
 * Turns each kind of backup item into the JSON object a backup file stores under "data", and reads
 * it back. The writers' objects go to Backup::add, which tells items apart by kind and "name", so
 * what a writer puts in "name" decides which later items of a run are dropped. The readers take
 * fields one by one and put a default where one is missing, so a damaged item still yields a
 * struct.
 */
#include "items.h"

#include <array>

#include "print_core/util/json_fields.h"

namespace print_core {

namespace {

// Indexed by BackupKind's value in both directions, so the order must match the enum: "default" at
// 2 is default_printer.
constexpr std::array<std::string_view, 4> KIND_KEYS = {"spooler", "printer", "default", "spool"};

using json_fields::_flag;
using json_fields::_int;
using json_fields::_str;

// A negative number, a fraction or text reads as 0.
std::uintmax_t _count(const ordered_json& data, const char* key) {
    if (!data.is_object()) return 0;
    auto it = data.find(key);
    return it != data.end() && it->is_number_unsigned() ? it->get<std::uintmax_t>() : 0;
}

// Elements that aren't text are skipped: ["a", 3, "b"] gives "a" and "b".
std::vector<std::string> _strings(const ordered_json& data, const char* key) {
    std::vector<std::string> out;
    auto it = data.is_object() ? data.find(key) : data.end();
    if (it == data.end() || !it->is_array()) return out;
    for (const ordered_json& v : *it)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

}  // namespace

std::string_view to_string(BackupKind kind) { return KIND_KEYS.at(static_cast<std::size_t>(kind)); }

std::optional<BackupKind> backup_kind_from_string(std::string_view name) {
    for (std::size_t i = 0; i < KIND_KEYS.size(); ++i)
        if (KIND_KEYS[i] == name) return static_cast<BackupKind>(i);
    return std::nullopt;
}

// Without a "name", all spooler items of a run count as the same one, and the first is kept.
ordered_json to_json(const SpoolerItem& item) { return ordered_json{{"start", item.start}}; }

ordered_json to_json(const PrinterItem& item) {
    ordered_json data;
    data["name"] = item.name;
    data["paused"] = item.paused;
    data["offline"] = item.offline;
    return data;
}

ordered_json to_json(const DefaultItem& item) {
    ordered_json data;
    data["name"] = "default";  // one default printer: a second item of a run is dropped
    data["prev"] = item.prev;
    data["legacy"] = item.legacy;
    return data;
}

ordered_json to_json(const SpoolItem& item) {
    ordered_json data;
    // The folder doubles as the identity, so a run keeps one item per spool folder.
    data["name"] = item.folder;
    data["folder"] = item.folder;
    data["files"] = item.files;
    data["bytes"] = item.bytes;
    ordered_json jobs = ordered_json::array();
    // Absent jobs are written as an empty array, so they read back as an empty list, not as none.
    for (const SpoolJobRecord& j : item.jobs.value_or(std::vector<SpoolJobRecord>{}))
        jobs.push_back({{"id", j.id}, {"printer", j.printer}, {"doc", j.doc}, {"files", j.files}});
    data["jobs"] = std::move(jobs);
    data["leftovers"] = item.leftovers;
    return data;
}

SpoolerItem read_spooler_item(const ordered_json& data) { return {_str(data, "start")}; }

PrinterItem read_printer_item(const ordered_json& data) {
    return {_str(data, "name"), _flag(data, "paused"), _flag(data, "offline")};
}

DefaultItem read_default_item(const ordered_json& data) {
    return {_str(data, "prev"), _int(data, "legacy", -1)};
}

SpoolItem read_spool_item(const ordered_json& data) {
    SpoolItem item;
    item.folder = _str(data, "folder");
    item.files = static_cast<std::size_t>(_count(data, "files"));
    item.bytes = _count(data, "bytes");
    auto jobs = data.is_object() ? data.find("jobs") : data.end();
    if (jobs != data.end() && jobs->is_array()) {
        // Set even for an empty array; without an array, jobs stays nullopt.
        item.jobs.emplace();
        for (const ordered_json& j : *jobs)
            if (j.is_object())
                item.jobs->push_back({_int(j, "id", -1), _str(j, "printer"), _str(j, "doc"), _strings(j, "files")});
    }
    item.leftovers = _strings(data, "leftovers");
    return item;
}

}  // namespace print_core
