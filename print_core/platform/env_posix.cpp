// The process environment on POSIX systems.
#include "env.h"

#include <cstdlib>

#include "posix_common.h"

namespace print_core::platform {

// Reads and changes the process environment through the C library, with each function holding this
// one lock because setenv and unsetenv may race with getenv.
std::mutex _env_mutex;

std::optional<std::string> get_env(const std::string& name) {
    std::lock_guard lock(_env_mutex);
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    // Copied before the lock is released, since a later setenv or unsetenv may invalidate the
    // pointer.
    return std::string(v);
}

void set_env(const std::string& name, const std::string& value) {
    std::lock_guard lock(_env_mutex);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string& name) {
    std::lock_guard lock(_env_mutex);
    ::unsetenv(name.c_str());
}

}  // namespace print_core::platform
