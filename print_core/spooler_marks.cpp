#include "spooler_marks.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "facts.h"
#include "platform/platform.h"
#include "text.h"

namespace print_core {

namespace fs = std::filesystem;

namespace {

// Kills older than the crash window (and a day of slack for clock changes) no longer
// matter to any check.
constexpr auto KILL_KEEP = std::chrono::hours(24 * (CRASH_DAYS + 1));

std::optional<std::string> _read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// A folder that cannot be created gives the system's message; otherwise the result is that of the
// platform's write.
std::optional<std::string> _write(const fs::path& folder, const char* name, const std::string& text) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec.message();
    const std::string target = path_u8(folder / name);
    return platform::write_file_atomic(target, target + ".tmp", text);
}

}  // namespace

std::string utc_text(Clock::time_point t) {
    using namespace std::chrono;
    // floor rounds down even before 1970, where a plain cast would round up and leave a negative
    // time of day.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<seconds>(t - day)};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
}

std::optional<Clock::time_point> from_utc_text(const std::string& text) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The length refuses unpadded forms such as "2026-1-5 9:00:00". The seventh conversion is
    // there to fail: if it matches, something follows the seconds and the count is no longer 6.
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // ok() refuses dates such as 2026-02-30. Signs get through sscanf, hence the tests for
    // negatives. A leap second of 60 is accepted and becomes second 0 of the next minute.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    return time_point_cast<Clock::duration>(sys_days{ymd} + hours{h} + minutes{mi} + seconds{s});
}

std::optional<std::string> write_in_progress(const RepairInProgress& record, const fs::path& folder) {
    nlohmann::ordered_json j;
    j["since"] = record.since;
    // Set explicitly so that a record without dependents holds [] and not null.
    j["dependents"] = nlohmann::ordered_json::array();
    for (const DependentService& d : record.dependents)
        j["dependents"].push_back({{"name", d.name}, {"display_name", d.display_name}});
    // Invalid UTF-8 in a service name is replaced by a substitute character; the default handling
    // would throw and leave no record.
    return _write(folder, IN_PROGRESS_FILE, j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::optional<RepairInProgress> read_in_progress(const fs::path& folder) {
    const fs::path file = folder / IN_PROGRESS_FILE;
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    RepairInProgress record;
    std::optional<std::string> text = _read_text(file);
    if (!text) return record;
    const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) return record;
    if (auto since = j.find("since"); since != j.end() && since->is_string()) record.since = *since;
    if (auto deps = j.find("dependents"); deps != j.end() && deps->is_array()) {
        for (const nlohmann::json& d : *deps) {
            if (!d.is_object() || !d.contains("name") || !d["name"].is_string()) continue;
            DependentService s{d["name"], d["name"]};
            if (d.contains("display_name") && d["display_name"].is_string()) s.display_name = d["display_name"];
            if (!s.name.empty()) record.dependents.push_back(std::move(s));
        }
    }
    return record;
}

void clear_in_progress(const fs::path& folder) {
    std::error_code ec;
    fs::remove(folder / IN_PROGRESS_FILE, ec);
}

void note_spooler_kill(Clock::time_point when, const fs::path& folder) {
    std::string text;
    for (const std::string& line : spooler_kills(folder)) {
        std::optional<Clock::time_point> t = from_utc_text(line);
        if (t && *t > when - KILL_KEEP) text += line + "\n";
    }
    text += utc_text(when) + "\n";
    (void)_write(folder, KILLS_FILE, text);
}

std::vector<std::string> spooler_kills(const fs::path& folder) {
    std::vector<std::string> kills;
    std::optional<std::string> text = _read_text(folder / KILLS_FILE);
    if (!text) return kills;
    for (const std::string& line : split_lines(*text)) {
        std::string t = trim(line);
        if (from_utc_text(t)) kills.push_back(t);
    }
    return kills;
}

}  // namespace print_core
