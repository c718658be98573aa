// What the tests of undo.h reach besides it: the appliers restore_latest uses by default.
#pragma once

#include <string>
#include <vector>

#include "print_core/undo/undo.h"

namespace print_core {

Outcome _apply_restore(const std::string& kind, const ordered_json& data, const RestoreContext& ctx);

// The settings of the items (start type, printer states, default printer) in one PowerShell
// run; a cleared queue, which needs the spooler stopped, as _apply_restore puts it back.
std::vector<Outcome> _apply_restore_group(const std::vector<RestoreItem>& items, const RestoreContext& ctx);

}  // namespace print_core
