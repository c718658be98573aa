#include "backup.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "clock.h"
#include "control.h"
#include "platform.h"
#include "runner.h"
#include "text.h"

namespace print_core {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string, std::string>> KIND_NAMES = {
    {"spooler", "列印服務的啟動方式"},
    {"printer", "印表機的暫停／離線狀態"},
    {"default", "預設印表機"},
};

namespace {

constexpr int START_TYPE_TIMEOUT = 30;
constexpr std::size_t START_TYPE_TAIL = 150;
const std::string IDSP = "\u3000";

// Local time of `t` through strftime. std::localtime shares one buffer, hence the lock.
std::string _local_time(Clock::time_point t, const char* format) {
    static std::mutex lock;
    std::time_t secs = Clock::to_time_t(t);
    char buf[64] = {};
    std::lock_guard<std::mutex> hold(lock);
    const std::tm* tm = std::localtime(&secs);
    if (!tm || std::strftime(buf, sizeof buf, format, tm) == 0) return "";
    return buf;
}

std::string _kind_name(const std::string& kind) {
    for (const auto& [k, name] : KIND_NAMES)
        if (k == kind) return name;
    return kind;
}

std::string _str(const ordered_json& data, const char* key, const std::string& fallback = "") {
    if (!data.is_object()) return fallback;
    auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool _flag(const ordered_json& data, const char* key) {
    if (!data.is_object()) return false;
    auto it = data.find(key);
    return it != data.end() && it->is_boolean() && it->get<bool>();
}

std::int64_t _int(const ordered_json& data, const char* key, std::int64_t fallback) {
    if (!data.is_object()) return fallback;
    auto it = data.find(key);
    return it != data.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

bool _ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool _exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// "STAMP.json", then "STAMP_2.json", "STAMP_3.json"... with the clock read afresh at each
// try. A name whose ".restored" twin exists counts as used too: reusing it would make the
// later restore's rename collide with the earlier one.
fs::path _new_file_name(const fs::path& folder) {
    for (int n = 1;; ++n) {
        std::string stem = _local_time(now(), "%Y%m%d_%H%M%S");
        if (n > 1) {
            stem += '_';
            stem += std::to_string(n);
        }
        fs::path json = folder / u8path(stem + ".json");
        if (!_exists(json) && !_exists(folder / u8path(stem + ".restored"))) return json;
    }
}

std::string _document(const std::vector<BackupItem>& items) {
    ordered_json doc;
    doc["time"] = _local_time(now(), "%Y-%m-%d %H:%M:%S");
    doc["items"] = ordered_json::array();
    for (const BackupItem& item : items) {
        ordered_json entry;
        entry["kind"] = item.kind;
        entry["data"] = item.data;
        doc["items"].push_back(std::move(entry));
    }
    // Names are written as themselves; a stray invalid byte becomes U+FFFD instead of failing.
    return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::optional<ordered_json> _read_json(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    ordered_json j = ordered_json::parse(text, nullptr, false);
    // Only an object can be a backup document; anything else counts as unreadable.
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

}  // namespace

fs::path backup_dir() {
    std::optional<std::string> appdata = platform::get_env("APPDATA");
    fs::path base =
        appdata && !appdata->empty() ? u8path(*appdata) : u8path(platform::executable_path()).parent_path();
    return base / "Corvelin" / "backups";
}

Backup::Backup(fs::path folder_) : folder(std::move(folder_)) {}

void Backup::add(const std::string& kind, ordered_json data) {
    std::string name = _str(data, "name");
    for (const BackupItem& item : items)
        if (item.kind == kind && _str(item.data, "name") == name) return;
    items.push_back({kind, std::move(data)});
    try {
        fs::create_directories(folder);
        if (!path) path = _new_file_name(folder);
    } catch (...) {
        items.pop_back();  // not on disk, so not stored: a retry may store it again
        throw;
    }
    std::string target = path_u8(*path);
    std::optional<std::string> error = platform::write_file_atomic(target, target + ".tmp", _document(items));
    if (error) {
        items.pop_back();
        throw std::runtime_error("寫不進備份檔 " + target + "：" + *error);
    }
}

LatestBackup latest_backup(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return {};
    std::string newest;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        std::string name = path_u8(it->path().filename());
        if (_ends_with(name, ".json") && name > newest) newest = name;
    }
    if (newest.empty()) return {};
    fs::path p = folder / u8path(newest);
    return {p, _read_json(p)};
}

std::string describe_backup(const std::optional<ordered_json>& content) {
    if (!content || !content->is_object() || content->empty()) return "";
    std::vector<std::string> kinds;
    auto items = content->find("items");
    if (items != content->end() && items->is_array())
        for (const ordered_json& item : *items) {
            std::string kind = _str(item, "kind");
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
        }
    std::vector<std::string> names;
    for (const std::string& k : kinds) names.push_back(_kind_name(k));
    return _str(*content, "time", "?") + " 修改的：" + join(names, "、");
}

ApplyResult _apply_restore(const std::string& kind, const ordered_json& data) {
    if (kind == "spooler") {
        std::string start = _str(data, "start");
        if (start != "Automatic" && start != "Manual" && start != "Disabled") start = "Automatic";
        RunResult r = run_ps(set_start_type_script(start), START_TYPE_TIMEOUT);
        bool ok = r.code == 0;
        return {ok, "列印服務的啟動方式改回「" + start + "」" +
                        (ok ? "" : "失敗：" + tail(r.out, START_TYPE_TAIL))};
    }
    if (kind == "printer") {
        std::string name = _str(data, "name");
        bool paused = _flag(data, "paused");
        bool offline = _flag(data, "offline");
        OpResult r = set_printer_state(name, paused, offline);
        std::vector<std::string> states;
        if (paused) states.push_back("暫停");
        if (offline) states.push_back("離線使用");
        std::string shown = states.empty() ? "原本的狀態" : join(states, "、");
        return {r.ok, "「" + name + "」改回" + shown + (r.ok ? "" : "失敗：" + r.text)};
    }
    if (kind == "default") {
        std::string prev = _str(data, "prev");
        OpResult r = set_default_printer(prev, static_cast<int>(_int(data, "legacy", -1)));
        return {r.ok, "預設印表機改回「" + (prev.empty() ? "（沒有）" : prev) + "」" +
                          (r.ok ? "" : "失敗：" + r.text)};
    }
    return {false, "不認得的備份種類 " + kind};
}

bool restore_latest(const LogFn& log, const fs::path& folder, const Applier& apply) {
    LatestBackup latest = latest_backup(folder);
    if (!latest.path) {
        log("沒有可以還原的修改（這台還沒用本程式改過設定）。", "warn");
        return false;
    }
    if (!latest.content || latest.content->empty()) {
        log("備份檔壞了，讀不出來：" + path_u8(*latest.path), "err");
        return false;
    }
    std::vector<ordered_json> items;
    auto found = latest.content->find("items");
    if (found != latest.content->end() && found->is_array()) items.assign(found->begin(), found->end());
    bool all_ok = true;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        std::string kind = _str(*it, "kind");
        ordered_json data = it->is_object() && it->contains("data") ? (*it)["data"] : ordered_json::object();
        ApplyResult r;
        try {
            r = apply(kind, data);
        } catch (const std::exception& e) {
            r = {false, _kind_name(kind) + " 還原失敗：" + e.what()};
        } catch (...) {
            r = {false, _kind_name(kind) + " 還原失敗：未知的錯誤"};
        }
        log(IDSP + (r.ok ? "✔" : "✘") + " " + r.text, r.ok ? "ok" : "err");
        all_ok = all_ok && r.ok;
    }
    if (!all_ok) return false;
    fs::path done = *latest.path;
    done.replace_extension(".restored");
    std::error_code ignored;
    fs::rename(*latest.path, done, ignored);
    return true;
}

}  // namespace print_core
