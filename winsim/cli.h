// `winsim` itself: init, show, set, serve, scenarios. Writes to stdout/stderr directly
// (serve runs until stopped) and returns the exit code.
#pragma once

#include <string>
#include <vector>

#include "root.h"

namespace winsim {

int winsim_main(const std::vector<std::string>& args);

// The machine in plain words.
std::string show_text(const SimRoot& r);

// Applies one `set` command (the words after ROOT); returns what changed, one line each.
// Throws std::invalid_argument with a usage hint on a command it does not know.
std::vector<std::string> apply_set(const SimRoot& r, const std::vector<std::string>& words);

extern const char* SET_USAGE;

int serve(const SimRoot& r);

}  // namespace winsim
