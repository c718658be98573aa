/*
 * Lets one repair or restore at a time work on the computer, by means of a lock file in the
 * records folder. The taker hands its own record (task, account, start time) to the lock call;
 * whoever finds the lock busy reads the file back and builds the refusal from it. The record only
 * serves that message: the lock state alone decides.
 */
#include "lock.h"

#include <algorithm>
#include <fstream>
#include <vector>
#include <system_error>

#include <nlohmann/json.hpp>

#include "print_core/platform/files.h"
#include "print_core/platform/session.h"
#include "print_core/spooler/marks.h"
#include "print_core/util/clock.h"
#include "print_core/util/text.h"

namespace print_core {

namespace fs = std::filesystem;

namespace {

// The holder's record is a line of JSON; anything longer is not ours and is not read on.
constexpr std::streamsize MAX_HOLDER_BYTES = 4096;

std::string _holder_record(const std::string& doing, Clock::time_point since) {
    const nlohmann::json j = {{"doing", doing},
                              {"user", platform::process_user()},
                              {"since", local_time_text(since, "%Y-%m-%d %H:%M")}};
    // Invalid UTF-8 in a field is replaced, where the default handler would throw. An indent of -1
    // keeps the record on one line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// "另一個…正在修復這台電腦（帳號 admin，從 2026-12-16 06:10 開始）…"
std::string _busy_text(const fs::path& lock_file) {
    std::string doing = "修復";
    std::string detail;
    std::ifstream in(lock_file, std::ios::binary);
    std::string text(static_cast<std::size_t>(MAX_HOLDER_BYTES), '\0');
    in.read(text.data(), MAX_HOLDER_BYTES);
    // A record shorter than the limit ends the read early, so gcount tells how much of the buffer
    // is real.
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    // With exceptions off, unreadable or cut JSON is no object: the fields come back empty and the
    // message goes without its details.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    auto field = [&](const char* key) {
        return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
    };
    if (field("doing") == "還原") doing = "還原";
    std::vector<std::string> parts;
    if (const std::string user = field("user"); !user.empty()) parts.push_back("帳號 " + user);
    if (const std::string since = field("since"); !since.empty()) parts.push_back("從 " + since + " 開始");
    if (!parts.empty()) detail = "（" + join(parts, "，") + "）";
    return "另一個「霽川-印表機一鍵修復」正在" + doing + "這台電腦" + detail +
           "。同一時間只能有一個修復或還原，這次沒有動手；等它做完再試一次。";
}

}  // namespace

fs::path repair_lock_path(const System& sys) { return sys.records_dir / "repair.lock"; }

RepairLock take_repair_lock(const System& sys, const std::string& doing) {
    const fs::path file = repair_lock_path(sys);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    platform::FileLock lock = platform::try_lock_file(path_u8(file), _holder_record(doing, sys.now()));
    RepairLock out;
    // The hold moves to the caller. A state that is neither held nor busy leaves busy untouched
    // and moves no hold.
    if (lock.state == platform::LockState::held) out.hold = std::move(lock.hold);
    if (lock.state == platform::LockState::busy) {
        out.busy = true;
        out.busy_text = _busy_text(file);
    }
    return out;
}

}  // namespace print_core
