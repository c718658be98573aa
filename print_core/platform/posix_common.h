// What the POSIX halves of the platform layer share: errno's text, an owned descriptor and
// the lock around the environment. Included by platform/*_posix.cpp only.
#pragma once

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

namespace print_core::platform {

// setenv/getenv are not thread-safe; every read and write of the environment made here,
// including the copy a child takes, happens under this lock.
extern std::mutex _env_mutex;

inline std::string _errno_text(int err) { return std::strerror(err); }

// Closes a file descriptor once, on every exit path.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace print_core::platform
