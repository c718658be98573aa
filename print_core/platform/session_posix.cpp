// The session around the process on POSIX systems: arguments, display, console, users.
#include "platform.h"

#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace print_core::platform {

namespace {

std::string _user_name(uid_t uid) {
    std::vector<char> buf(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) != 0 || !found) return std::to_string(uid);
    return found->pw_name;
}

}  // namespace

std::vector<std::string> utf8_args(int argc, char** argv) { return {argv, argv + argc}; }

std::string process_user() { return _user_name(geteuid()); }

std::string session_user() {
    const std::optional<std::string> sudo_user = get_env("SUDO_USER");
    if (sudo_user && !sudo_user->empty()) return *sudo_user;
    return _user_name(getuid());
}

std::string computer_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

void prepare_gui_toolkit() {}

// A reader that goes away (`corvelin --fix | head`) must not end the program by SIGPIPE in
// the middle of a repair: writes then fail instead, and the program says so at its end.
void attach_console() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace print_core::platform
