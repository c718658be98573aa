// The Microsoft C run-time command-line rule: how an argument list becomes one
// command line that CommandLineToArgvW and the CRT's parser split back unchanged.
#pragma once

#include <string>
#include <vector>

namespace print_core {

// One argument: quoted when empty or holding a blank or tab; a double quote gets a
// backslash and the backslashes before it are doubled; in a quoted argument the
// trailing backslashes are doubled so they do not escape the closing quote.
std::string quote_arg(const std::string& arg);

// The arguments quoted and separated by one blank.
std::string join_command_line(const std::vector<std::string>& args);

}  // namespace print_core
