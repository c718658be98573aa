// A printer's paused / work-offline state and the default printer, set by PowerShell, and
// several settings scripts in one run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "print_core/system/system.h"
#include "print_core/util/outcome.h"

namespace print_core {

// The script texts, exposed so that tests and the simulator can see exactly what is sent.
std::string set_printer_state_script(const std::string& name, bool paused, bool offline);
std::string set_default_printer_script(const std::string& name, int legacy);
// Done or failed with no words of their own: the detail is the last 200 characters of the
// trimmed script output, for the caller's sentence.
Outcome set_printer_state(const System& sys, const std::string& name, bool paused = false,
                          bool offline = false);
Outcome set_default_printer(const System& sys, const std::string& name, int legacy = 1);

// Several of the settings scripts above in one PowerShell run, for a repair or an undo that
// changes several things: each item runs in a try of its own, so one that fails does not
// stop the next, and reports under its own "ITEM=N" line (an error as "ERR=" and its message).
std::string batch_script(const std::vector<std::string>& items);
// The outcome of each item in order, as the single scripts give it: done when it raised no
// error and, where it prints a ReturnValue, that is 0. A run that never reached an item
// (PowerShell refused, or the run ran out of time) fails that item with what the run said.
std::vector<Outcome> run_batch(const System& sys, const std::vector<std::string>& items);

// The printer name in a "NAME,winspool,PORT" value (the name may hold commas).
std::string device_name(const std::optional<std::string>& device);

}  // namespace print_core
