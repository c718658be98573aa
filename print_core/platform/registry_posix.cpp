// The stand-in has no registry.
#include "registry.h"

namespace print_core::platform {

std::optional<std::string> read_default_spool_directory() { return std::nullopt; }

}  // namespace print_core::platform
