// The window program's start-up: mode choice, splash, rights, window, event loop.
#pragma once

#include "print_core/self_check/self_check.h"

namespace corvelin {

// The whole window program. Returns the exit code.
int run(int argc, char** argv);
// The same, the self-check's logic checks judging with `judge` (a test's faulty rule).
int run(int argc, char** argv, const print_core::EvaluateFn& judge);

}  // namespace corvelin
