/*
 * Opens a listening TCP socket on the loopback address and keeps its handle and port until
 * destruction.
 */
#include "loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace print_core::testing {

LoopbackListener::LoopbackListener() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The zeroed address asks for port 0, so bind picks a free one; getsockname then writes the
    // actual port back into addr.
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 64) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(s);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    handle_ = s;
    port_ = ntohs(addr.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
}

int closed_loopback_port() {
    LoopbackListener l;
    // The port is read before the listener's destructor closes the socket.
    return l.port();
}

}  // namespace print_core::testing
