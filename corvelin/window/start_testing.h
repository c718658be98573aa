// What the tests of start.h reach besides it: the refusal box on its own.
#pragma once

#include "corvelin/window/start.h"

namespace corvelin {

// The refusal message in the window's error box, over a hidden root window.
void _refuse();

}  // namespace corvelin
