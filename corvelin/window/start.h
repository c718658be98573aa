// The window program's start-up: mode choice, splash, rights, window, event loop.
#pragma once

namespace corvelin {

// The whole window program. Returns the exit code.
int run(int argc, char** argv);

}  // namespace corvelin
