// The faked Windows programs. Each gets its arguments (without the program name) and the
// name it was started under, and returns what it writes and its exit code.
#pragma once

#include <string>
#include <vector>

#include "output.h"

namespace winsim {

Output powershell_main(const std::string& argv0, const std::vector<std::string>& args);
Output ping_main(const std::string& argv0, const std::vector<std::string>& args);
Output taskkill_main(const std::string& argv0, const std::vector<std::string>& args);
Output xdg_open_main(const std::string& argv0, const std::vector<std::string>& args);

}  // namespace winsim
