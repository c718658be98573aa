// The two network operations the reachability probe needs, one file per system under
// platform/. Only ever aimed at the address a printer port names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace print_core::net {

// The first IPv4 address of `host` in dotted form. Throws std::runtime_error when the name
// does not resolve. Blocks as long as the name service takes; callers bound it.
std::string resolve_ipv4(const std::string& host);

// Tries TCP connections to all `ports` of `address` at the same time and gives the index
// (into `ports`) of the first that opens within `timeout_seconds`; when several open in the
// same moment, the earliest in the list. None when none opens. Every connection is closed at
// once; nothing is sent. Ports outside 1..65535 count as closed.
std::optional<std::size_t> first_open_port(const std::string& address, const std::vector<int>& ports,
                                           double timeout_seconds);

// Whether a TCP connection to `address`:`port` opens within `timeout_seconds`.
inline bool tcp_connects(const std::string& address, int port, double timeout_seconds) {
    return first_open_port(address, {port}, timeout_seconds).has_value();
}

}  // namespace print_core::net
