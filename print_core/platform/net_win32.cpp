#include "../net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <stdexcept>

namespace print_core::net {

namespace {

// Winsock needs one WSAStartup per process before any call; it is never undone, since
// probe threads may outlive every caller.
void _winsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

struct Sock {
    SOCKET s;
    ~Sock() {
        if (s != INVALID_SOCKET) closesocket(s);
    }
};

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

bool tcp_connects(const std::string& address, int port, double timeout_seconds) {
    _winsock();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
    Sock s{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    if (s.s == INVALID_SOCKET) return false;
    u_long nonblocking = 1;
    if (ioctlsocket(s.s, FIONBIO, &nonblocking) != 0) return false;
    if (connect(s.s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s.s, &writable);
    FD_SET(s.s, &failed);
    long usec = static_cast<long>(timeout_seconds * 1e6);
    timeval tv{usec / 1000000, usec % 1000000};
    if (select(0, nullptr, &writable, &failed, &tv) <= 0) return false;
    if (FD_ISSET(s.s, &failed)) return false;
    int err = 0;
    int len = sizeof err;
    return getsockopt(s.s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 && err == 0;
}

}  // namespace print_core::net
