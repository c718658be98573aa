// The two network operations the reachability probe needs, one file per system under
// platform/. Only ever aimed at the address a printer port names.
#pragma once

#include <string>

namespace print_core::net {

// The first IPv4 address of `host` in dotted form. Throws std::runtime_error when the name
// does not resolve. Blocks as long as the name service takes; callers bound it.
std::string resolve_ipv4(const std::string& host);

// Whether a TCP connection to `address`:`port` opens within `timeout_seconds`. The
// connection is closed at once; nothing is sent.
bool tcp_connects(const std::string& address, int port, double timeout_seconds);

}  // namespace print_core::net
