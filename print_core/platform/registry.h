// The few registry values the tool reads itself.
// registry_win32.cpp makes the Win32 calls (UTF-8 here, UTF-16 at each call); registry_posix.cpp is
// the stand-in used on Linux with winsim.
#pragma once

#include <optional>
#include <string>

namespace print_core::platform {

// The raw registry value DefaultSpoolDirectory under
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers; nullopt when missing or unreadable.
// The stand-in has no registry and answers nullopt.
std::optional<std::string> read_default_spool_directory();

}  // namespace print_core::platform
