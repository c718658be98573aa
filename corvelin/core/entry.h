// Start-up rules both programs share: the flags, administrator rights with the elevated
// relaunch, whose settings are judged, and the window title with the build date.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "print_core/model/run_as.h"

namespace corvelin {

inline const std::string APP_NAME = "霽川-印表機一鍵修復";

// APP_NAME followed by the version and the build-date suffix; worked out once, as the
// program starts.
extern const std::string APP_TITLE;

inline constexpr const char* SELFTEST_FLAG = "--selftest";
inline constexpr const char* ELEVATE_SENTINEL = "--elevated";
inline constexpr const char* NO_ELEVATE_FLAG = "--no-elevate";
// "--invoked-by=ACCOUNT": the unelevated copy tells the elevated one who it runs as.
inline constexpr std::string_view INVOKER_FLAG = "--invoked-by=";

// Whether `flag` stands as a whole argument anywhere after the program's name.
bool has_flag(const std::vector<std::string>& args, const char* flag);

// The folder that holds the program file, fixed at the first call.
const std::filesystem::path& program_folder();

// "\u3000v1.0.0": the program's version, as the title shows it.
std::string version_suffix();

// IsUserAnAdmin; any failure counts as no.
bool is_admin();

// The parameter line of the elevated relaunch: the arguments after the program's name
// without any "--elevated" or "--invoked-by=", then "--invoked-by=" with `invoker` (when
// known) and "--elevated" last, joined by the C run-time rule. The one-argument form
// passes the account this process runs as.
std::string relaunch_parameters(const std::vector<std::string>& args, const std::string& invoker);
std::string relaunch_parameters(const std::vector<std::string>& args);

// Who this process runs as, and for whom: the account from the platform layer; the person
// from the one "--invoked-by=" the unelevated copy passed, else the session's user. The
// flag is outside input (anyone can type it): a name that is not a valid account name,
// or more than one such flag, is ignored.
print_core::RunAs run_as_from(const std::vector<std::string>& args, const std::string& process_user,
                              const std::string& session_user);
print_core::RunAs run_as_from(const std::vector<std::string>& args);

// Starts the program again through the shell's "runas" verb; true when it was started.
bool relaunch_as_admin(const std::vector<std::string>& args);

// The refusal message: its title and text.
inline constexpr char REFUSAL_TITLE[] = "需要系統管理員";
std::string refusal_text();

// What require_admin asks and does; tests put recording versions in place. `refuse` tells
// the user that the rights were refused; `before_prompt` clears the way for the
// elevation prompt or the refusal (the window's splash). Both are for the front to fill.
struct Elevation {
    std::function<bool()> is_admin = corvelin::is_admin;
    std::function<bool(const std::vector<std::string>&)> relaunch = relaunch_as_admin;
    std::function<void()> refuse = [] {};
    std::function<void()> before_prompt = [] {};
};

// True when start-up may go on in this process; false when it is to end with exit code 0
// (an elevated instance took over, or the refusal message was shown).
bool require_admin(const std::vector<std::string>& args, const Elevation& how);

}  // namespace corvelin
