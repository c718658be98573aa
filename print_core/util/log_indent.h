// The indent of a step's detail lines in the log, under the line that opens the step.
#pragma once

#include <string>

namespace print_core {

// One ideographic space.
inline const std::string IDSP = "\u3000";

}  // namespace print_core
