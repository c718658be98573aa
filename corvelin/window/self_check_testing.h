// What the tests of self_check.h reach besides it: the window's part of the self-check on
// its own, without the logic checks and the result file.
#pragma once

#include <functional>
#include <string>

#include "corvelin/window/self_check.h"

namespace corvelin {

// The window checks alone, over `sys` with folders of their own. `out` receives their
// result lines; true when they passed.
bool _window_checks(const print_core::System& sys, const std::function<void(const std::string&)>& out);

}  // namespace corvelin
