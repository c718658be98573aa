// POSIX side of os.h.
#include "os.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace winsim::os {

namespace {

// Takes its code from errno at the time of the call, so no call that can change errno may come
// between the failure and this one.
std::system_error _sys_error(const std::string& what) {
    return std::system_error(errno, std::generic_category(), what);
}

std::atomic<bool> _stop{false};

void on_stop_signal(int) { _stop = true; }

}  // namespace

// Blocks until the exclusive lock is held. flock ties the lock to this one opening of the file, so
// two FileLock objects on the same path exclude each other even inside one process. O_CLOEXEC
// keeps the descriptor, and the lock with it, out of programs started by exec.
FileLock::FileLock(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw _sys_error("cannot open lock file " + path.string());
    while (::flock(fd, LOCK_EX) != 0) {
        // A signal can interrupt the wait, for example SIGTERM once install_stop_handler() has
        // run; the wait then starts over.
        if (errno == EINTR) continue;
        // close() may overwrite errno, and _sys_error reads it only afterwards.
        int saved = errno;
        ::close(fd);
        errno = saved;
        throw _sys_error("cannot lock " + path.string());
    }
    handle_ = fd;
}

FileLock::~FileLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing releases the lock
}

void replace_file(const std::filesystem::path& tmp, const std::filesystem::path& dst) {
    // rename() swaps the name in one step, so a reader opens either the old file or the new one.
    // Both paths must lie on the same file system.
    if (::rename(tmp.c_str(), dst.c_str()) != 0) throw _sys_error("cannot replace " + dst.string());
}

std::string program_file_name(const std::string& base) { return base; }

void place_program(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code ec;
    // create_symlink fails when the name exists, so an old link goes first. With ec, a link that
    // was not there is no error.
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(target, link);
}

std::vector<std::string> utf8_args(int argc, char** argv) { return {argv, argv + argc}; }

std::optional<std::string> get_env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    // A variable that is set but empty gives an empty string, not nullopt.
    if (!v) return std::nullopt;
    return std::string(v);
}

std::filesystem::path self_exe() { return std::filesystem::read_symlink("/proc/self/exe"); }

void binary_stdio() {}

struct Listener {
    int fd = -1;
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
};

ListenerPtr listen_tcp(const std::string& address, int port, std::string& error) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        error = "not an IPv4 address";
        return nullptr;
    }
    auto l = std::make_shared<Listener>();
    // SOCK_NONBLOCK is what ends the loop in accept_pending: on a blocking socket, accept4 would
    // hang there once the queue was empty. From here on, an early return drops the Listener, whose
    // destructor closes the socket.
    l->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (l->fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    int one = 1;
    ::setsockopt(l->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Several simulated PCs served at once (tests side by side) share the printer addresses.
    ::setsockopt(l->fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    if (::bind(l->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(l->fd, 16) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    return l;
}

std::vector<int> accept_pending(const std::vector<ListenerPtr>& listeners, int timeout_ms) {
    std::vector<pollfd> fds;
    for (const auto& l : listeners) fds.push_back({l->fd, POLLIN, 0});
    std::vector<int> taken(listeners.size(), 0);
    int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n <= 0) return taken;  // time-out, or a signal (the caller checks stop_requested)
    // fds keeps the order of listeners, so i means the same listener in fds and in taken. Three
    // connections waiting on the second of two listeners give {0, 3}.
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        for (;;) {
            int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) break;
            ::close(c);
            ++taken[i];
        }
    }
    return taken;
}

void install_stop_handler() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: poll() returns at once on the signal
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

bool stop_requested() { return _stop; }

}  // namespace winsim::os
