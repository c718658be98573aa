/*
 * Builds the field report as named texts held in memory, packs them into one zip and writes it to
 * disk. collect_mode settles the file name, lets field_report_members gather the contents, then
 * prints the path or the error. Gathering runs two PowerShell scripts one after the other and
 * afterwards reads the tool's own record folders, which it finds through the System it is given. A
 * script that times out or does not start, or a backup folder that cannot be listed, does not end
 * the report: the text for that part says what happened.
 */
#include "collect.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "corvelin/core/console_report.h"
#include "corvelin_version.h"
#include "print_core/platform/console.h"
#include "print_core/platform/env.h"
#include "print_core/platform/files.h"
#include "print_core/platform/process.h"
#include "print_core/platform/session.h"
#include "print_core/snapshot/field_report.h"
#include "print_core/snapshot/gather.h"
#include "print_core/spooler/marks.h"
#include "print_core/system/runner.h"
#include "print_core/undo/undo.h"
#include "print_core/util/text.h"

namespace corvelin {

namespace pc = print_core;
namespace fs = std::filesystem;

namespace {

constexpr int SNAPSHOT_TIMEOUT = 90;      // as a check waits
constexpr int ENVIRONMENT_TIMEOUT = 60;
constexpr std::uintmax_t RECORD_MAX_BYTES = 256 * 1024;  // a backup or mark file; larger ones are only listed

// With no default case, a compiler that warns about unhandled enum values can point at a RunEnd
// added later; such a value would print as "?".
const char* _end_name(pc::RunEnd end) {
    switch (end) {
    case pc::RunEnd::exited:
        return "exited";
    case pc::RunEnd::timed_out:
        return "timed out";
    case pc::RunEnd::not_started:
        return "not started";
    }
    return "?";
}

// One script run as the tool runs it, with how long it took and how it ended.
std::string _timed_run(const pc::System& sys, const std::string& what, const std::string& script,
                       int timeout) {
    // The steady clock keeps the measured time right even if the PC's clock is set while the
    // script runs.
    const auto start = std::chrono::steady_clock::now();
    const pc::RunResult r = pc::run_ps(sys, script, timeout);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // snprintf cuts the heading at 159 characters, and its line break comes last, so a very long
    // `what` would run into the script's output. The two names passed in this file are under 40
    // characters.
    char head[160];
    std::snprintf(head, sizeof head, "== %s: %.2f s, %s, exit code %d (time-out %d s)\n", what.c_str(), secs,
                  _end_name(r.end), r.code, timeout);
    // The added line break also covers a script that printed nothing, so whatever is appended next
    // starts on its own line.
    return head + r.out + (r.out.ends_with('\n') ? "" : "\n");
}

// A variable that is set but empty prints as "NAME=", which stays distinct from "(not set)".
std::string _env_line(const char* name) {
    const std::optional<std::string> v = pc::platform::get_env(name);
    return std::string(name) + "=" + (v ? *v : "(not set)") + "\n";
}

std::string _environment(const pc::System& sys) {
    std::string text = "== corvelin\n";
    text += std::string("version: ") + CORVELIN_VERSION_TEXT + "\n";
    text += "program: " + pc::platform::executable_path() + "\n";
    text += "computer: " + pc::platform::computer_name() + "\n";
    text += "account: " + pc::platform::process_user() + "\n";
    text += "person at the screen: " + pc::platform::session_user() + "\n";
    text += std::string("elevated: ") + (pc::platform::is_admin() ? "yes" : "no") + "\n";
    text += "console code page: " + std::to_string(pc::platform::oem_codepage()) + "\n";
    for (const char* name : {"SystemRoot", "APPDATA", "PROCESSOR_ARCHITECTURE", "PSModulePath"}) text += _env_line(name);
    return text +
           _timed_run(sys, "PowerShell (scripts/environment.ps1)", pc::ENVIRONMENT_PS, ENVIRONMENT_TIMEOUT);
}

std::string _readme(const pc::System& sys) {
    return "霽川-印表機一鍵修復 " + std::string(CORVELIN_VERSION_TEXT) +
           "：現場回報（corvelin-cli --collect）\n"
           "時間（UTC）：" +
           pc::utc_text(sys.now()) +
           "\n"
           "電腦：" +
           pc::platform::computer_name() +
           "\n\n"
           "environment.txt     本程式的帳號與權限、PowerShell 的語言模式與版本、Windows "
           "版本、顯示語言、字碼頁\n"
           "snapshot.txt        檢查用的 PowerShell 實際回答的原文，和花了多久\n"
           "scripts/            本程式送給 PowerShell 的指令碼（照送出時的樣子）\n"
           "records/            本程式自己的紀錄：備份與標記檔；清掉的列印工作只列出數量，不含文件內容\n\n"
           "Field report: the tool's account and rights, PowerShell's language mode and version, Windows'\n"
           "version, display languages and code pages (environment.txt); the snapshot script's raw\n"
           "answer and its time (snapshot.txt); the scripts as sent (scripts/); the tool's own records\n"
           "(records/). No document contents: kept print jobs are counted, never copied.\n";
}

// A file that cannot be opened gives an empty string, so its member is still in the zip but has no
// content.
std::string _file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The folder's files, bytes and times; a kept queue (a folder) only by its count and size.
void _add_records(const pc::System& sys, std::vector<pc::ZipMember>& members) {
    const fs::path dir = sys.backup_dir;
    std::string listing = "== " + pc::path_u8(dir) + "\n";
    std::vector<pc::ZipMember> files;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The error_code overloads keep a missing or unreadable folder from throwing. The loop then
    // stops, the entries read so far are kept, and the reason goes into the listing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) listing += "(" + ec.message() + ")\n";
    // Directory iteration has no specified order; sorting makes the listing and the member order
    // repeatable.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& e : entries) {
        const std::string name = pc::path_u8(e.path().filename());
        // Each entry has its own error code, so trouble with one file does not look like a failure
        // of the whole folder.
        std::error_code e_ec;
        if (e.is_directory(e_ec)) {
            std::uintmax_t count = 0, bytes = 0;
            // An error while opening or advancing ends this walk early, and the line then shows
            // the count reached so far.
            for (fs::recursive_directory_iterator it(e.path(), e_ec), end; !e_ec && it != end; it.increment(e_ec)) {
                if (!it->is_regular_file(e_ec)) continue;
                ++count;
                bytes += it->file_size(e_ec);
            }
            listing += name + "/  " + std::to_string(count) + " files, " + pc::fmt_bytes(static_cast<double>(bytes)) +
                       " (not copied)\n";
            continue;
        }
        const std::uintmax_t size = e.file_size(e_ec);
        listing += name + "  " + pc::fmt_bytes(static_cast<double>(size)) + "\n";
        // The limit is inclusive: a file of 262144 bytes is copied, one of 262145 bytes only has
        // its line in the listing.
        if (!e_ec && size <= RECORD_MAX_BYTES) files.push_back({"records/" + name, _file_text(e.path())});
    }
    // The PC's own record of the tool's kills, kept for every account.
    const fs::path kills = sys.records_dir / pc::KILLS_FILE;
    // When this file is absent or too large, it gets neither a member nor a line in the listing.
    // The separate machine/ folder keeps its name from clashing with a file of the backup folder.
    if (std::error_code k_ec; fs::is_regular_file(kills, k_ec) && fs::file_size(kills, k_ec) <= RECORD_MAX_BYTES) {
        listing += "== " + pc::path_u8(kills) + "\n";
        files.push_back({"records/machine/" + std::string(pc::KILLS_FILE), _file_text(kills)});
    }
    // The listing is complete only now, yet it must come before the files it describes, which is
    // why they were held back in `files`.
    members.push_back({"records/listing.txt", listing});
    members.insert(members.end(), files.begin(), files.end());
}

}  // namespace

std::string default_report_name(const std::string& computer, pc::Clock::time_point when) {
    std::string safe;
    // The cast matters where char is signed: bytes of a UTF-8 name from 0x80 up would otherwise be
    // negative, count as control characters and turn into "_". A name such as "A:B" becomes "A_B".
    for (char c : computer) safe += std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos ||
                                            static_cast<unsigned char>(c) < 0x20
                                        ? '_'
                                        : c;
    std::string stamp = pc::utc_text(when);  // "YYYY-MM-DD HH:MM:SS"
    // Drops the separators, colons being forbidden in Windows file names: a time of 14:07:09 ends
    // up as 140709, joined to the date by "_".
    stamp.erase(std::remove_if(stamp.begin(), stamp.end(), [](char c) { return c == '-' || c == ':'; }), stamp.end());
    std::replace(stamp.begin(), stamp.end(), ' ', '_');
    return "corvelin-report-" + (safe.empty() ? std::string("pc") : safe) + "-" + stamp + ".zip";
}

// Runs both scripts before it returns, with time-outs of 60 s and 90 s, so a PC where PowerShell
// hangs can keep the caller waiting about 150 s.
std::vector<pc::ZipMember> field_report_members(const pc::System& sys) {
    std::vector<pc::ZipMember> members = {{"README.txt", _readme(sys)},
                                          {"environment.txt", _environment(sys)}};
    members.push_back({"snapshot.txt",
                       _timed_run(sys, "snapshot (scripts/snapshot.ps1)", pc::GATHER_PS, SNAPSHOT_TIMEOUT)});
    // The stored copies put PS_PREAMBLE in front of the script, while _timed_run hands run_ps the
    // bare script.
    members.push_back({"scripts/snapshot.ps1", pc::PS_PREAMBLE + pc::GATHER_PS});
    members.push_back({"scripts/environment.ps1", pc::PS_PREAMBLE + pc::ENVIRONMENT_PS});
    _add_records(sys, members);
    return members;
}

int collect_mode(const pc::System& sys, const std::vector<std::string>& args, ConsoleIo io) {
    const auto flag = std::find(args.begin(), args.end(), COLLECT_FLAG);
    std::string file = flag == args.end() ? "" : collect_file_at(args, static_cast<std::size_t>(flag - args.begin()));
    // The default name takes its time before the gathering starts, so it can be earlier than the
    // time stored in the zip.
    if (file.empty()) file = default_report_name(pc::platform::computer_name(), sys.now());
    // Progress goes to the error stream, leaving only the final path on the output stream.
    io.err << "── 收集現場資料（不會改任何設定）──" << std::endl;
    const std::string zip = pc::zip_store(field_report_members(sys), sys.now());
    // The temporary name is the target plus ".tmp", which puts it in the same folder, so that
    // folder must be writable.
    if (const pc::Outcome written = pc::platform::write_file_atomic(file, file + ".tmp", zip);
        !written.ok()) {
        io.err << "寫不出「" << file << "」：" << written.detail << std::endl;
        return EXIT_FAILING;
    }
    // The path is made absolute because the default name, and often a given one, is relative to
    // the current folder.
    io.out << "現場資料存在：" << pc::path_u8(fs::absolute(pc::u8path(file))) << std::endl;
    return EXIT_OK;
}

}  // namespace corvelin
