// What the scripts that act on one printer by name say back to the tool.
#pragma once

#include <string>

namespace print_core {

// What such a script throws when no printer has that name: the script builders write it, and
// the reader of an undo's answer takes it as the sign that the printer is gone.
inline const std::string PRINTER_NOT_FOUND = "找不到這台印表機";

}  // namespace print_core
