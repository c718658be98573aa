// A TCP listener on 127.0.0.1 with a port of the system's choosing, for reachability tests.
// Connections are accepted by the kernel's backlog; nothing is ever read or written.
#pragma once

namespace print_core::testing {

class LoopbackListener {
public:
    LoopbackListener();  // throws std::runtime_error when no socket can be had
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }

private:
    long long handle_ = -1;
    int port_ = 0;
};

// A 127.0.0.1 port that was free a moment ago and has nothing listening on it now.
int closed_loopback_port();

}  // namespace print_core::testing
