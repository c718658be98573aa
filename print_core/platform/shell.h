// The Windows shell: elevation and opening a shell target.
// shell_win32.cpp makes the Win32 calls (UTF-8 here, UTF-16 at each call); shell_posix.cpp is
// the stand-in used on Linux with winsim.
#pragma once

#include <optional>
#include <string>

#include "print_core/util/outcome.h"

namespace print_core::platform {

// ShellExecuteW(nullptr, "runas", file, params, workdir, SW_SHOWNORMAL) > 32.
// The stand-in cannot elevate and answers false.
bool shell_runas(const std::string& file, const std::string& params, const std::string& workdir);

// Opens a shell target such as "ms-settings:printers". Done, or failed with the system's
// error text as the detail. The stand-in runs xdg-open through the program lookup.
Outcome shell_open(const std::string& target);

}  // namespace print_core::platform
