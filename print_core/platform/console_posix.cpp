// The console on POSIX systems: UTF-8 already.
#include "console.h"

#include <csignal>

#include "print_core/util/text.h"

namespace print_core::platform {

unsigned oem_codepage() { return 65001; }

std::string decode_console(const std::string& bytes) { return utf8_sanitize(bytes); }

// A reader that goes away (`corvelin --fix | head`) must not end the program by SIGPIPE in
// the middle of a repair: writes then fail instead, and the program says so at its end.
void attach_console() { std::signal(SIGPIPE, SIG_IGN); }

void use_console_streams() { attach_console(); }

}  // namespace print_core::platform
