// The console program's standard streams on POSIX systems: UTF-8 already.
#include "platform.h"

namespace print_core::platform {

void use_console_streams() { attach_console(); }

}  // namespace print_core::platform
