// What the tests of gather.h reach besides it: the ports a probe tries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "print_core/snapshot/gather.h"

namespace print_core {

// The ports reach tries, in order, each once.
std::vector<std::int64_t> _reach_ports(std::int64_t number, const std::string& protocol);

}  // namespace print_core
