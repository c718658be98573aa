// The POSIX stand-in of the Windows operations, used on Linux together with winsim.
#include "platform.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "../text.h"

extern char** environ;

namespace print_core::platform {

namespace {

// setenv/getenv are not thread-safe; every read and write of the environment made here,
// including the copy a child takes, happens under this lock.
std::mutex _env_mutex;

std::string _errno_text(int err) { return std::strerror(err); }

bool _is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A name with a slash is a path. A bare name is looked for in $SystemRoot/System32 first,
// then on PATH, as Windows keeps System32 on its search path. Empty PATH entries (the
// current folder) are skipped.
std::optional<std::string> _find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    std::vector<std::string> dirs;
    if (auto root = get_env("SystemRoot"); root && !root->empty()) dirs.push_back(*root + "/System32");
    if (auto path = get_env("PATH")) {
        std::size_t start = 0;
        while (start <= path->size()) {
            std::size_t end = path->find(':', start);
            if (end == std::string::npos) end = path->size();
            if (end > start) dirs.push_back(path->substr(start, end - start));
            start = end + 1;
        }
    }
    for (const auto& dir : dirs) {
        std::string candidate = dir + "/" + name;
        if (_is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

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

// Both ends close-on-exec, so that a child started at the same time by another thread
// does not keep our write ends open (which would hold back our end-of-file).
bool _make_pipe(Fd& read_end, Fd& write_end, int& err) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        err = errno;
        return false;
    }
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    ::fcntl(read_end.fd, F_SETFL, ::fcntl(read_end.fd, F_GETFL) | O_NONBLOCK);
    return true;
}

// Reads what is there now; false once the pipe is at its end (or broken).
bool _read_some(int fd, std::string& into) {
    std::array<char, 65536> buf;
    while (true) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n > 0) {
            into.append(buf.data(), static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

// A descriptor that becomes readable when the child ends (Linux 5.3+); -1 elsewhere, and
// the loop below then notices the end within one short slice.
int _pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

int _exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

ProcessOutcome _not_started(std::string error) {
    ProcessOutcome o;
    o.error = std::move(error);
    return o;
}

pid_t _spawn(const std::string& path, const std::vector<std::string>& args, int out_fd, int err_fd,
             int& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors someone else left inheritable (a library, our own parent) stay with us.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    {
        std::lock_guard lock(_env_mutex);
        err = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

}  // namespace

ProcessOutcome run_process(const std::vector<std::string>& args, int timeout_seconds) {
    using SteadyClock = std::chrono::steady_clock;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(timeout_seconds);
    if (args.empty() || args[0].empty()) return _not_started("no program given");
    for (const auto& a : args)
        if (a.find('\0') != std::string::npos) return _not_started("an argument holds a NUL character");
    const auto path = _find_program(args[0]);
    if (!path) return _not_started(args[0] + ": " + _errno_text(ENOENT));

    Fd out_r, out_w, err_r, err_w;
    int err = 0;
    if (!_make_pipe(out_r, out_w, err) || !_make_pipe(err_r, err_w, err))
        return _not_started(_errno_text(err));
    const pid_t pid = _spawn(*path, args, out_w.fd, err_w.fd, err);
    if (pid < 0) return _not_started(args[0] + ": " + _errno_text(err));
    out_w.reset();
    err_w.reset();

    Fd pid_fd(_pidfd_open(pid));
    ProcessOutcome o;
    o.started = true;
    while (true) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // Everything the child wrote is in the pipes now; a grandchild that inherited
            // them must not keep us waiting for their end.
            if (out_r.fd >= 0) _read_some(out_r.fd, o.out);
            if (err_r.fd >= 0) _read_some(err_r.fd, o.err);
            o.exit_code = _exit_code(status);
            return o;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) break;
        // Without a pidfd, short slices notice the child's end even while its pipes stay open.
        const long long slice = pid_fd.fd >= 0 ? left.count() : 50;
        const int wait_ms = static_cast<int>(std::min<long long>(left.count(), slice));
        std::array<pollfd, 3> fds{pollfd{out_r.fd, POLLIN, 0}, pollfd{err_r.fd, POLLIN, 0},
                                  pollfd{pid_fd.fd, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) break;
        if (fds[0].revents && !_read_some(out_r.fd, o.out)) out_r.reset();
        if (fds[1].revents && !_read_some(err_r.fd, o.err)) err_r.reset();
    }
    // Time-out: end the child and always wait for it, so no zombie is left behind.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    o.timed_out = true;
    o.exit_code = 1;
    o.out.clear();
    o.err.clear();
    return o;
}

unsigned oem_codepage() { return 65001; }

std::string decode_console(const std::string& bytes) { return utf8_sanitize(bytes); }

bool is_admin() { return ::geteuid() == 0; }

bool shell_runas(const std::string&, const std::string&, const std::string&) { return false; }

std::optional<std::string> shell_open(const std::string& target) {
    const ProcessOutcome o = run_process({"xdg-open", target}, 30);
    if (!o.started) return o.error;
    if (o.timed_out) return "xdg-open did not answer within 30 seconds";
    if (o.exit_code == 0) return std::nullopt;
    const std::string said = tail(utf8_sanitize(o.out + o.err), 200);
    if (!said.empty()) return said;
    return "xdg-open ended with exit code " + std::to_string(o.exit_code);
}

std::optional<std::string> read_default_spool_directory() { return std::nullopt; }

std::optional<std::string> get_env(const std::string& name) {
    std::lock_guard lock(_env_mutex);
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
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

namespace {

std::optional<std::string> _write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return _errno_text(errno);
        done += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

std::string _parent_dir(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> write_file_atomic(const std::string& path, const std::string& tmp_path,
                                             const std::string& data) {
    Fd fd(::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.fd < 0) return tmp_path + ": " + _errno_text(errno);
    if (auto e = _write_all(fd.fd, data)) return tmp_path + ": " + *e;
    if (::fsync(fd.fd) != 0) return tmp_path + ": " + _errno_text(errno);
    if (::close(std::exchange(fd.fd, -1)) != 0) return tmp_path + ": " + _errno_text(errno);
    if (::rename(tmp_path.c_str(), path.c_str()) != 0) return path + ": " + _errno_text(errno);
    // The rename itself lives in the folder: flush the folder too.
    Fd dir(::open(_parent_dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) ::fsync(dir.fd);
    return std::nullopt;
}

std::optional<std::string> write_admin_record(const std::string& path, const std::string& tmp_path,
                                              const std::string& data) {
    ::unlink(tmp_path.c_str());  // a file someone else left there keeps its owner and mode
    Fd fd(::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.fd < 0) return tmp_path + ": " + _errno_text(errno);
    if (::fchmod(fd.fd, 0644) != 0) return tmp_path + ": " + _errno_text(errno);
    if (auto e = _write_all(fd.fd, data)) return tmp_path + ": " + *e;
    if (::fsync(fd.fd) != 0) return tmp_path + ": " + _errno_text(errno);
    if (::close(std::exchange(fd.fd, -1)) != 0) return tmp_path + ": " + _errno_text(errno);
    if (::rename(tmp_path.c_str(), path.c_str()) != 0) return path + ": " + _errno_text(errno);
    return std::nullopt;
}

bool owned_by_admin(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

FileLock try_lock_file(const std::string& path, const std::string& holder) {
    auto fd = std::make_shared<Fd>(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (fd->fd < 0) return {LockState::failed, nullptr, _errno_text(errno)};
    if (::flock(fd->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return {LockState::busy, nullptr, ""};
        return {LockState::failed, nullptr, _errno_text(errno)};
    }
    // What a dead holder wrote goes first; a failure here only costs the name shown.
    if (::ftruncate(fd->fd, 0) == 0) (void)::pwrite(fd->fd, holder.data(), holder.size(), 0);
    return {LockState::held, std::move(fd), ""};
}

std::string executable_path() {
    std::array<char, 4096> buf;
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

void run_detached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

}  // namespace print_core::platform
