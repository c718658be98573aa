// The session around the process on POSIX systems: arguments, display, console.
#include "../platform.h"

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

void attach_console() {}

}  // namespace print_core::platform
