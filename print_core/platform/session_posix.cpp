// The session around the process on POSIX systems: arguments, display, console.
#include "../platform.h"

#include <csignal>
#include <cstdlib>

namespace print_core::platform {

std::vector<std::string> utf8_args(int argc, char** argv) { return {argv, argv + argc}; }

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// A reader that goes away (`corvelin --fix | head`) must not end the program by SIGPIPE in
// the middle of a repair: writes then fail instead, and the program says so at its end.
void attach_console() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace print_core::platform
