// The few operating-system services winsim needs beyond the standard library: a file lock,
// an atomic file replace, putting the program under its four names, its own path, and the
// loopback listeners of `serve`. One implementation per system (os_posix.cpp here); the
// machine model and the script recognition never touch the OS directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace winsim::os {

// An exclusive lock on a lock file, held for the lifetime of the object; blocks until free.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    std::intptr_t handle_ = -1;
};

// Puts `tmp` in place of `dst` in one step (readers see the old file or the new one).
// Waits a moment for readers that hold the old file open where the system requires it.
void replace_file(const std::filesystem::path& tmp, const std::filesystem::path& dst);

// The file name a console program has on this system ("ping" here, "ping.exe" on Windows).
std::string program_file_name(const std::string& base);

// Makes `link` start the program `target` (a symbolic link here; a copy on Windows).
void place_program(const std::filesystem::path& target, const std::filesystem::path& link);

// The program's arguments as UTF-8 (Windows: from the wide command line, since argv is in
// the ANSI code page there and would lose printer names).
std::vector<std::string> utf8_args(int argc, char** argv);

// An environment variable as UTF-8; nullopt when not set.
std::optional<std::string> get_env(const std::string& name);

// The running executable as an absolute path.
std::filesystem::path self_exe();

// Standard output and error write bytes as given (no newline translation), so the CRLF
// line ends of the faked Windows programs come out as they are.
void binary_stdio();

// --- loopback listeners for `serve` ---

struct Listener;
using ListenerPtr = std::shared_ptr<Listener>;

// Listens on address:port (IPv4). nullptr and `error` set when it cannot.
ListenerPtr listen_tcp(const std::string& address, int port, std::string& error);

// Waits up to `timeout_ms` for connections on any listener, accepts and closes each one at
// once (a printer port answers the connect; nothing is read or sent). Returns how many
// connections each listener took, in the order given.
std::vector<int> accept_pending(const std::vector<ListenerPtr>& listeners, int timeout_ms);

// SIGTERM / SIGINT (Ctrl+C on Windows) ask `serve` to stop instead of killing it.
void install_stop_handler();
bool stop_requested();

}  // namespace winsim::os
