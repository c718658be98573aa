/*
 * Decides at start-up whether the process may go on, hands over to an elevated copy or ends with a
 * refusal, and works out the title text and whose account is served. require_admin drives the
 * hand-over: relaunch_as_admin builds a parameter line with relaunch_parameters, and the new copy
 * reads that line back through has_flag and run_as_from. The two flags added there are therefore a
 * contract between both copies. Platform calls sit in thin overloads, so the rules beneath them
 * work on plain arguments.
 */
#include "entry.h"
#include "entry_testing.h"

#include <algorithm>
#include <ctime>
#include <system_error>

#include "corvelin_version.h"
#include "print_core/platform/process.h"
#include "print_core/platform/session.h"
#include "print_core/platform/shell.h"
#include "print_core/util/cmdline.h"
#include "print_core/util/text.h"

namespace corvelin {

namespace fs = std::filesystem;

namespace {

fs::path _program_file() { return print_core::u8path(print_core::platform::executable_path()); }

}  // namespace

// Read once, before anything looks at the command line; the window takes it when built.
const std::string APP_TITLE = APP_NAME + version_suffix() + _build_suffix();

std::string version_suffix() { return std::string("\u3000v") + CORVELIN_VERSION_TEXT; }

bool has_flag(const std::vector<std::string>& args, const char* flag) {
    // The size test also keeps begin() + 1 from stepping past the end of an empty vector.
    return args.size() > 1 && std::find(args.begin() + 1, args.end(), flag) != args.end();
}

const fs::path& program_folder() {
    // If the lambda throws, the static stays unset and the next call tries again.
    static const fs::path here = [] {
        std::error_code ec;
        fs::path file = fs::absolute(_program_file(), ec);
        return (ec ? _program_file() : file).parent_path();
    }();
    return here;
}

std::optional<std::chrono::system_clock::time_point> _mtime(const fs::path& file) {
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    // The file clock's epoch differs between libraries and clock_cast is not everywhere
    // yet; the distance from "now" carries over exactly enough for a calendar date.
    const auto since_now = written - fs::file_time_type::clock::now();
    return std::chrono::system_clock::now() +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(since_now);
}

std::optional<std::chrono::system_clock::time_point> _mtime() {
    try {
        // APP_TITLE is built through here during static initialisation, where an escaping
        // exception would end the program.
        return _mtime(_program_file());
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

std::string _suffix_of(const std::optional<std::chrono::system_clock::time_point>& t) {
    if (!t) return "";
    const std::time_t secs = std::chrono::system_clock::to_time_t(*t);
    const std::tm* local = std::localtime(&secs);  // start-up runs on one thread only
    if (!local) return "";
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 5 give 2024-3-5, without zero
    // padding.
    return "\u3000更新:" + std::to_string(local->tm_year + 1900) + "-" + std::to_string(local->tm_mon + 1) +
           "-" + std::to_string(local->tm_mday);
}

}  // namespace

std::string _build_suffix(const fs::path& file) { return _suffix_of(_mtime(file)); }

std::string _build_suffix() { return _suffix_of(_mtime()); }

bool is_admin() {
    try {
        return print_core::platform::is_admin();
    } catch (...) {
        return false;
    }
}

namespace {

bool _is_invoker_flag(const std::string& arg) { return arg.starts_with(INVOKER_FLAG); }

}  // namespace

std::string relaunch_parameters(const std::vector<std::string>& args, const std::string& invoker) {
    std::vector<std::string> kept;
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] != ELEVATE_SENTINEL && !_is_invoker_flag(args[i])) kept.push_back(args[i]);
    // A name that fails the test is left out, and the elevated copy then falls back to the
    // session's user.
    if (print_core::valid_account_name(invoker)) kept.push_back(std::string(INVOKER_FLAG) + invoker);
    // require_admin finds this in the new copy and does not relaunch a second time.
    kept.push_back(ELEVATE_SENTINEL);
    return print_core::join_command_line(kept);
}

std::string relaunch_parameters(const std::vector<std::string>& args) {
    return relaunch_parameters(args, print_core::platform::process_user());
}

print_core::RunAs run_as_from(const std::vector<std::string>& args, const std::string& process_user,
                              const std::string& session_user) {
    std::vector<std::string> passed;
    for (std::size_t i = 1; i < args.size(); ++i)
        if (_is_invoker_flag(args[i])) passed.push_back(args[i].substr(INVOKER_FLAG.size()));
    // With two flags neither name is used, even when they agree; the size test also guards front()
    // on an empty list.
    if (passed.size() == 1 && print_core::valid_account_name(passed.front()))
        return {process_user, passed.front()};
    return {process_user, session_user};
}

print_core::RunAs run_as_from(const std::vector<std::string>& args) {
    try {
        return run_as_from(args, print_core::platform::process_user(), print_core::platform::session_user());
    } catch (...) {
        return {};
    }
}

bool relaunch_as_admin(const std::vector<std::string>& args) {
    try {
        return print_core::platform::shell_runas(print_core::platform::executable_path(),
                                                 relaunch_parameters(args), print_core::path_u8(program_folder()));
    } catch (...) {
        // A failed start is reported as false, which sends require_admin on to the refusal.
        return false;
    }
}

std::string refusal_text() {
    return std::string("「") + APP_NAME +
           "」要重新啟動列印服務、清除卡住的列印工作，必須以「系統管理員」身分執行。\n\n"
           "請在檔案上按右鍵 →「以系統管理員身分執行」。";
}

bool require_admin(const std::vector<std::string>& args, const Elevation& how) {
    if (how.is_admin()) return true;
    const bool elevated = has_flag(args, ELEVATE_SENTINEL);
    const bool no_elevate = has_flag(args, NO_ELEVATE_FLAG);
    // A copy that was already relaunched and still lacks rights goes straight to the refusal,
    // which prevents an endless chain of prompts.
    if (!elevated && !no_elevate) {
        // When relaunch fails, before_prompt is called again below, so it must tolerate two calls.
        how.before_prompt();  // the elevation prompt comes up and this instance ends
        if (how.relaunch(args)) return false;
    }
    // Start-up goes on without rights here, even when the elevated flag is present as well.
    if (no_elevate) return true;
    how.before_prompt();
    how.refuse();
    return false;
}

}  // namespace corvelin
