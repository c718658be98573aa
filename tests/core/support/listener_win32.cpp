/*
 * Winsock counterpart of the loopback listener: starts the library, listens on a port chosen by
 * the system and closes the socket on destruction.
 */
#include "loopback_listener.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace print_core::testing {

LoopbackListener::LoopbackListener() {
    WSADATA data;
    // Winsock calls fail until WSAStartup has run, so it comes before the socket.
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    // Evaluated left to right: getsockname can report the chosen port only after bind.
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 64) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        closesocket(s);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    handle_ = static_cast<long long>(s);
    port_ = ntohs(addr.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (handle_ >= 0) closesocket(static_cast<SOCKET>(handle_));
}

int closed_loopback_port() {
    LoopbackListener l;
    return l.port();
}

}  // namespace print_core::testing
