// The process environment.
// env_win32.cpp makes the Win32 calls (UTF-8 here, UTF-16 at each call); env_posix.cpp is
// the stand-in used on Linux with winsim.
#pragma once

#include <optional>
#include <string>

namespace print_core::platform {

// Environment variables as UTF-8. An empty value counts as set.
std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

}  // namespace print_core::platform
