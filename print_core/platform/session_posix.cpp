// The session around the process on POSIX systems: rights, users, computer, display.
#include "session.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "env.h"

namespace print_core::platform {

namespace {

// Falls back to the uid in decimal when the lookup fails or finds no entry: uid 1234 without an
// account gives "1234". The entry's strings live in buf, so the name is copied out before buf
// goes.
std::string _user_name(uid_t uid) {
    std::vector<char> buf(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) != 0 || !found) return std::to_string(uid);
    return found->pw_name;
}

}  // namespace

bool is_admin() { return ::geteuid() == 0; }

std::string process_user() { return _user_name(geteuid()); }

std::string session_user() {
    const std::optional<std::string> sudo_user = get_env("SUDO_USER");
    if (sudo_user && !sudo_user->empty()) return *sudo_user;
    return _user_name(getuid());
}

std::string computer_name() {
    char name[256] = {};
    // Passing one byte less than the array keeps the last zero in place: a name cut to fit need
    // not come back terminated.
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

}  // namespace print_core::platform
