#include "net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace print_core::net {

namespace {

// Winsock needs one WSAStartup per process before any call; it is never undone, since
// probe threads may outlive every caller.
void _winsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

}  // namespace

std::string resolve_ipv4(const std::string& host) {
    // Windows resolves the empty name to this computer's own addresses; elsewhere it finds
    // nothing. Nothing is the answer on every system.
    if (host.empty()) throw std::runtime_error("getaddrinfo failed: empty name");
    _winsock();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) throw std::runtime_error("getaddrinfo failed: " + std::to_string(rc));
    char text[INET_ADDRSTRLEN] = {};
    const auto* addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const char* ok = inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    if (!ok) throw std::runtime_error("inet_ntop failed");
    return text;
}

namespace {

enum class Start { open, pending, failed };

Start _start_connect(const in_addr& ip, int port, SOCKET& s) {
    if (port <= 0 || port > 65535) return Start::failed;
    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return Start::failed;
    u_long nonblocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonblocking) != 0) return Start::failed;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr = ip;
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return Start::open;
    return WSAGetLastError() == WSAEWOULDBLOCK ? Start::pending : Start::failed;
}

bool _connected(SOCKET s) {
    int err = 0;
    int len = sizeof err;
    return getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 && err == 0;
}

// The sockets of one attempt, closed together whatever way the attempt ends.
struct Sockets {
    std::vector<SOCKET> all;
    ~Sockets() {
        for (SOCKET s : all)
            if (s != INVALID_SOCKET) closesocket(s);
    }
};

}  // namespace

std::optional<std::size_t> first_open_port(const std::string& address, const std::vector<int>& ports,
                                           double timeout_seconds) {
    _winsock();
    in_addr ip{};
    if (inet_pton(AF_INET, address.c_str(), &ip) != 1) return std::nullopt;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(timeout_seconds));
    Sockets s{std::vector<SOCKET>(ports.size(), INVALID_SOCKET)};
    std::optional<std::size_t> open;  // a port that opened at once; later ones cannot win
    std::vector<std::size_t> waiting;  // indexes into `ports`
    for (std::size_t k = 0; k < ports.size() && !open; ++k) {
        switch (_start_connect(ip, ports[k], s.all[k])) {
            case Start::open:
                open = k;
                break;
            case Start::pending:
                waiting.push_back(k);
                break;
            case Start::failed:
                break;
        }
    }
    while (!waiting.empty()) {
        // A failed connect shows in the exception set, an open one in the writable set.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        for (std::size_t k : waiting) {
            FD_SET(s.all[k], &writable);
            FD_SET(s.all[k], &failed);
        }
        // With a port open already, only look whether an earlier one opened in that moment.
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (open || left.count() < 0) left = std::chrono::microseconds(0);
        timeval tv{static_cast<long>(left.count() / 1000000), static_cast<long>(left.count() % 1000000)};
        if (select(0, nullptr, &writable, &failed, &tv) <= 0) return open;
        // Of the sockets that settled in this round, the earliest open port wins (they are
        // in the order of `ports`, and all come before a port that opened at once).
        std::vector<std::size_t> still;
        for (std::size_t k : waiting) {
            const bool out = FD_ISSET(s.all[k], &writable), bad = FD_ISSET(s.all[k], &failed);
            if (out && !bad && _connected(s.all[k])) return k;
            if (!out && !bad) still.push_back(k);
        }
        if (open) return open;
        waiting.swap(still);
    }
    return open;
}

}  // namespace print_core::net
