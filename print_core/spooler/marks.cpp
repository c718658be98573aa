/*
 * Reads, writes and clears small record files in a folder: one JSON file about a repair under way,
 * and one text file with a UTC time per line for spooler kills. Reads of both go through
 * `read_marker`, which looks at what sits at the path before opening it and renames anything
 * unusable out of the way, handing back a text about it. Contents are checked again after that:
 * JSON fields by type, kill times by parsing. Adding a kill reads the old list, drops expired
 * times and writes the whole file anew.
 */
#include "marks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "print_core/model/facts.h"
#include "print_core/platform/env.h"
#include "print_core/platform/files.h"
#include "print_core/util/text.h"

namespace print_core {

namespace fs = std::filesystem;

namespace {

// Kills older than the crash window (and a day of slack for clock changes) no longer
// matter to any check.
constexpr auto KILL_KEEP = std::chrono::hours(24 * (CRASH_DAYS + 1));

// Reads at most `limit` bytes; none when the file cannot be read whole within it.
std::optional<std::string> _read_bounded(const fs::path& p, std::uintmax_t limit) {
    try {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        std::string text;
        char piece[4096];
        // The last read usually comes up short and fails, yet has bytes: a 5000-byte file gives
        // 4096, then 904 with the stream failed. Testing `gcount` keeps that tail; the next read
        // gets 0 and ends the loop.
        while (in.read(piece, sizeof piece) || in.gcount() > 0) {
            text.append(piece, static_cast<std::size_t>(in.gcount()));
            // Checked again here although `read_marker` compared the size, since the file can grow
            // in between. Exactly `limit` bytes still pass.
            if (text.size() > limit) return std::nullopt;
        }
        if (in.bad()) return std::nullopt;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;  // libstdc++ reports a read error (a folder, say) by throwing
    }
}

// "NAME" -> "NAME.set-aside" (or "NAME.set-aside2"...); the new path, none when it could not move.
std::optional<fs::path> _set_aside(const fs::path& p) {
    for (int n = 1; n < 100; ++n) {
        fs::path to = p;
        to += ".set-aside" + (n > 1 ? std::to_string(n) : std::string());
        std::error_code ec;
        // `symlink_status` makes a dangling link count as a taken name too, so the rename does not
        // replace it.
        if (fs::exists(fs::symlink_status(to, ec))) continue;
        fs::rename(p, to, ec);
        return ec ? std::nullopt : std::optional<fs::path>(to);
    }
    return std::nullopt;
}

// Building the text also does the move: calling this renames `p`, and the wording depends on
// whether that worked.
std::string _set_aside_text(const fs::path& p, const std::string& what) {
    std::optional<fs::path> to = _set_aside(p);
    return "備份資料夾裡的 " + path_u8(p.filename()) + " 不是本程式寫的記錄（" + what + "），" +
           (to ? "已改名成 " + path_u8(to->filename()) + " 放在一邊" : "也搬不開：" + path_u8(p));
}

Outcome _write(const fs::path& folder, const char* name, const std::string& text) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Outcome::failed("", ec.message());
    const std::string target = path_u8(folder / name);
    return platform::write_file_atomic(target, target + ".tmp", text);
}

}  // namespace

// Zero-padded fields from year down to second make the texts sort in time order, which
// `recorded_spooler_kills` relies on. Fractions of a second are dropped.
std::string utc_text(Clock::time_point t) {
    using namespace std::chrono;
    // `floor` rounds down before 1970 as well, so the time of day is never negative: one second
    // before the epoch gives 1969-12-31 23:59:59.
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
    // `tail` catches leftovers that the length alone lets through: "2024-1-05 03:04:05x" has 19
    // characters, but converts 7 items instead of 6.
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // `%2d` also accepts a sign, hence the checks below zero. Second 60 is allowed and rolls over:
    // 23:59:60 becomes 00:00:00 of the next day.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0) return std::nullopt;
    return time_point_cast<Clock::duration>(sys_days{ymd} + hours{h} + minutes{mi} + seconds{s});
}

// Three results: `present` false when nothing is there or its status cannot be read; `text` set
// when it was read; otherwise `found_instead` says what was there. `present` stays true even after
// the thing was renamed away. A link is judged as itself, not by its target, so it counts as no
// regular file.
MarkerRead read_marker(const fs::path& file, std::uintmax_t limit) {
    MarkerRead out;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(file, ec);
    if (ec || !fs::exists(st)) return out;
    out.present = true;
    if (fs::is_directory(st)) {
        out.found_instead = _set_aside_text(file, "是一個資料夾");
        return out;
    }
    const std::uintmax_t size = fs::is_regular_file(st) ? fs::file_size(file, ec) : 0;
    if (!fs::is_regular_file(st) || ec) {
        out.found_instead = _set_aside_text(file, "不是一般的檔案");
        return out;
    }
    if (size > limit) {
        out.found_instead = _set_aside_text(file, "大到 " + std::to_string(size) + " 位元組");
        return out;
    }
    out.text = _read_bounded(file, limit);
    if (!out.text) out.found_instead = _set_aside_text(file, "讀不出來");
    return out;
}

std::string remove_marker(const fs::path& file) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(file, ec);
    if (ec || !fs::exists(st)) return "";
    // Directories are kept from `fs::remove`, which would delete an empty one; they are renamed
    // instead, as is a file that cannot be deleted.
    if (!fs::is_directory(st) && fs::remove(file, ec)) return "";
    return _set_aside_text(file, fs::is_directory(st) ? "是一個資料夾" : "刪不掉");
}

Outcome write_in_progress(const RepairInProgress& record, const fs::path& folder) {
    nlohmann::ordered_json j;
    j["since"] = record.since;
    j["dependents"] = nlohmann::ordered_json::array();
    for (const DependentService& d : record.dependents)
        j["dependents"].push_back({{"name", d.name}, {"display_name", d.display_name}});
    // With `replace`, invalid UTF-8 in a service name is written as a replacement character; the
    // default handler would throw.
    return _write(folder, IN_PROGRESS_FILE, j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The marker's presence alone counts: unreadable or malformed contents still give a record, with
// whatever fields could be filled. nullopt means there was no marker.
std::optional<RepairInProgress> read_in_progress(const fs::path& folder) {
    const MarkerRead marker = read_marker(folder / IN_PROGRESS_FILE);
    if (!marker.present) return std::nullopt;
    RepairInProgress record;
    record.found_instead = marker.found_instead;
    const std::optional<std::string>& text = marker.text;
    if (!text) return record;
    // Parsing without exceptions: bad JSON gives a discarded value, which fails the `is_object`
    // test below.
    const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) return record;
    if (auto since = j.find("since"); since != j.end() && since->is_string()) record.since = *since;
    if (auto deps = j.find("dependents"); deps != j.end() && deps->is_array()) {
        for (const nlohmann::json& d : *deps) {
            if (!d.is_object() || !d.contains("name") || !d["name"].is_string()) continue;
            // The name doubles as display name until a valid `display_name` replaces it.
            DependentService s{d["name"], d["name"]};
            if (d.contains("display_name") && d["display_name"].is_string()) s.display_name = d["display_name"];
            if (!s.name.empty()) record.dependents.push_back(std::move(s));
        }
    }
    return record;
}

void clear_in_progress(const fs::path& folder) { (void)remove_marker(folder / IN_PROGRESS_FILE); }

namespace {

std::vector<std::string> _kills_in(const fs::path& file) {
    std::vector<std::string> kills;
    const std::optional<std::string> text = read_marker(file).text;
    if (!text) return kills;
    for (const std::string& line : split_lines(*text)) {
        std::string t = trim(line);
        if (from_utc_text(t)) kills.push_back(t);
    }
    return kills;
}

}  // namespace

// The old lines come through `spooler_kills`, so a file it refuses for its owner contributes
// nothing and is written anew with just this kill.
void note_spooler_kill(Clock::time_point when, const fs::path& folder) {
    std::string text;
    for (const std::string& line : spooler_kills(folder)) {
        std::optional<Clock::time_point> t = from_utc_text(line);
        // Measured back from `when`, not from the current time. Times later than `when` are kept.
        if (t && *t > when - KILL_KEEP) text += line + "\n";
    }
    text += utc_text(when) + "\n";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string target = path_u8(folder / KILLS_FILE);
    (void)platform::write_admin_record(target, target + ".tmp", text);
}

std::vector<std::string> spooler_kills(const fs::path& folder) {
    const fs::path file = folder / KILLS_FILE;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return {};
    // Only a regular file is turned away by its owner. Anything else goes on to `read_marker`,
    // which tries to move it aside and so free the name for the next write.
    if (fs::is_regular_file(fs::symlink_status(file, ec)) && !platform::owned_by_admin(path_u8(file))) return {};
    return _kills_in(file);
}

std::vector<std::string> recorded_spooler_kills(const System& sys) {
    std::vector<std::string> kills = spooler_kills(sys.records_dir);
    // The account's own record, from before the PC's was kept, is its own to trust.
    const fs::path own = sys.backup_dir / KILLS_FILE;
    // When both folders are the same, reading the file here would bypass the owner check in
    // `spooler_kills`.
    if (own != sys.records_dir / KILLS_FILE)
        for (std::string& t : _kills_in(own)) kills.push_back(std::move(t));
    std::sort(kills.begin(), kills.end());
    // `unique` drops only neighbours, so it needs the sort. A kill noted in both files counts
    // once, and so do two within the same second.
    kills.erase(std::unique(kills.begin(), kills.end()), kills.end());
    return kills;
}

}  // namespace print_core
