/*
 * Resolves a host name to IPv4 text and races TCP connects over a list of ports using non-blocking
 * sockets and poll. The race starts the connects in list order, stops early if one opens at once,
 * then polls the pending ones against a single deadline. The sockets belong to one holder whose
 * destructor closes them on every return. The race takes only a dotted IPv4 address, so a host
 * name must be resolved first.
 */
#include "net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace print_core::net {

std::string resolve_ipv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) throw std::runtime_error(gai_strerror(rc));
    char text[INET_ADDRSTRLEN] = {};
    const auto* addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The text is copied out before freeaddrinfo releases the list that addr points into.
    const char* ok = inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    if (!ok) throw std::runtime_error("inet_ntop failed");
    return text;
}

namespace {

// The sockets of one attempt, closed together whatever way the attempt ends.
struct Sockets {
    std::vector<int> fds;
    ~Sockets() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
};

int _remaining_ms(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because poll takes a negative timeout as "wait forever".
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

enum class Start { open, pending, failed };

// Starts a non-blocking connect on a new socket stored in `fd`.
Start _start_connect(const in_addr& ip, int port, int& fd) {
    if (port <= 0 || port > 65535) return Start::failed;
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Start::failed;
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return Start::failed;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(port));
    to.sin_addr = ip;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return Start::open;
    return errno == EINPROGRESS ? Start::pending : Start::failed;
}

// poll also wakes for a refused connect, so SO_ERROR decides: 0 means the connection was made.
bool _connected(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

}  // namespace

std::optional<std::size_t> first_open_port(const std::string& address, const std::vector<int>& ports,
                                           double timeout_seconds) {
    in_addr ip{};
    if (inet_pton(AF_INET, address.c_str(), &ip) != 1) return std::nullopt;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(timeout_seconds));
    // -1 marks a slot without a socket, which the destructor skips. _start_connect writes into the
    // slot directly, so a socket is closed even when a later setup step fails.
    Sockets s{std::vector<int>(ports.size(), -1)};
    std::optional<std::size_t> open;  // a port that opened at once; later ones cannot win
    std::vector<pollfd> waiting;
    std::vector<std::size_t> index;  // of each waiting socket in `ports`
    for (std::size_t k = 0; k < ports.size() && !open; ++k) {
        switch (_start_connect(ip, ports[k], s.fds[k])) {
            case Start::open:
                open = k;
                break;
            case Start::pending:
                waiting.push_back({s.fds[k], POLLOUT, 0});
                index.push_back(k);
                break;
            case Start::failed:
                break;
        }
    }
    // With ports {9100, 515, 631}, if 515 opens at once, 631 is never tried and open is 1. One
    // zero-timeout poll then checks 9100: if it has connected, index 0 replaces 1, otherwise 1 is
    // returned.
    while (!waiting.empty()) {
        // With a port open already, only look whether an earlier one opened in that moment.
        int rc = poll(waiting.data(), waiting.size(), open ? 0 : _remaining_ms(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return open;  // time is up, or poll itself failed
        // Of the sockets that settled in this round, the earliest open port wins.
        std::vector<pollfd> still;
        std::vector<std::size_t> still_index;
        for (std::size_t w = 0; w < waiting.size(); ++w) {
            // Only unsettled sockets are carried over. A failed one is dropped here, since it
            // would otherwise wake every later poll immediately.
            if (waiting[w].revents == 0) {
                still.push_back(waiting[w]);
                still_index.push_back(index[w]);
            } else if (_connected(waiting[w].fd) && (!open || index[w] < *open)) {
                open = index[w];
            }
        }
        if (open) return open;
        waiting.swap(still);
        index.swap(still_index);
    }
    return open;
}

}  // namespace print_core::net
