// Child processes, threads and the program's own file and arguments on POSIX systems.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "env.h"
#include "posix_common.h"

extern char** environ;

namespace print_core::platform {

namespace {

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

std::string executable_path() {
    std::array<char, 4096> buf;
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

void run_detached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

std::vector<std::string> utf8_args(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace print_core::platform
