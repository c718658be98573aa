// Which of the tool's scripts a received script is. Names are read out of its single-quoted
// literals, and the script counts as known only when it is, character for character, what
// the tool's own script generator makes for those names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "print_core/system/runner.h"

namespace winsim {

// The lines every script of the tool begins with: the tool's own preamble.
using print_core::PS_PREAMBLE;

enum class ScriptKind {
    snapshot,
    spooler_status,
    stop_spooler,
    start_spooler,
    stop_start_spooler,
    set_start_type,
    set_printer_state,
    set_default_printer,
    test_page,
    remove_printer,
    remove_driver,
    environment,  // the field report's description of the PC (corvelin-cli --collect)
    person_printers,  // the person's own connections from their hive; `name` is the account
    set_start_type_and_start,  // Set-Service, then the start script
    batch,                     // several settings scripts, each in a try of its own
    spooler_printers,          // the printers the spooler keeps, read from the registry
};

struct Script {
    ScriptKind kind = ScriptKind::snapshot;
    std::string name;        // printer or driver name
    bool paused = false;     // set_printer_state
    bool offline = false;    // set_printer_state
    int legacy = 1;          // set_default_printer: 0, 1, or -1 (remove the value)
    std::string start_type;  // set_start_type: Automatic, Manual, Disabled
    int polls = 0;                        // stop_spooler, stop_start_spooler: how long it waits for "Stopped"
    std::vector<std::string> dependents;  // start_spooler: services to start after it
    std::string stopped;                  // stop_start_spooler: the file it reports the stop in
    std::string go;                       // stop_start_spooler: the file it waits for
    bool report_printers = false;         // stop_start_spooler: names the printers before the stop
    std::vector<Script> items;            // batch: the scripts it runs, in order
    std::vector<std::string> item_texts;  // batch: their texts
};

struct Recognition {
    std::optional<Script> script;
    std::string why;  // for an unknown script: where it departs from the nearest known one
};

// `body` is the script after the preamble.
Recognition recognize(const std::string& body);

const char* kind_name(ScriptKind k);

}  // namespace winsim
