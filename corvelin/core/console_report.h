// The console report: the check and the one-click repair with no window, for help desks
// on a remote shell and for fleet tools. Uses no GUI toolkit: it runs with no display, and
// the console program corvelin-cli is built from it without Qt.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "corvelin/core/command_line.h"
#include "corvelin/core/entry.h"
#include "print_core/diagnosis/diagnosis.h"
#include "print_core/model/facts.h"
#include "print_core/system/system.h"

namespace corvelin {

// Exit codes of the console report.
inline constexpr int EXIT_OK = 0;            // all_ok (after the run, for --fix); --undo: all restored
inline constexpr int EXIT_FAILING = 1;       // a check fails; --undo: an item failed
inline constexpr int EXIT_UNREADABLE = 2;    // the snapshot could not be read
inline constexpr int EXIT_USAGE = 2;         // a command line the program does not take
inline constexpr int EXIT_NOTHING_RUN = 3;   // --fix: declined, or nothing software can repair;
                                             // --undo: declined, or nothing to undo
inline constexpr int EXIT_WRITE_FAILED = 4;  // the report could not be written (its reader went away)

// "<mark> <title padded>\u3000<detail>", one line per check, control characters made visible.
std::string check_rows(const std::vector<print_core::CheckResult>& checks);

// The version of the report's shape ("schema"): packaging/report.schema.json describes it.
inline constexpr int REPORT_SCHEMA = 1;

// {"schema": 1, "computer": ..., "version": ..., "checked_at": "YYYY-MM-DDTHH:MM:SSZ",
//  "checks": [...], "verdict": ..., "plan": [...], "forbidden_repairs": [...], "facts": ... or null}. Names stay as
// the system gave them; JSON escapes every control character in them.
std::string report_json(const print_core::Evaluation& e, const print_core::Facts* facts);

struct ConsoleIo {
    std::ostream& out;  // the report
    std::ostream& err;  // progress and errors
    std::istream& in;   // the answer to the question of --fix
};

// Runs --check, --check --json, --fix or --undo on `sys`; returns the exit code. `how` gets
// its refusal from here: the console says it, no box.
int console_main(const print_core::System& sys, const std::vector<std::string>& args, ConsoleIo io,
                 const Elevation& how = {});
int console_main(const print_core::System& sys, const std::vector<std::string>& args);

// A console request of either program (`request` read from `args`): the usage text, the
// answer to a bad command line (exit 2), or console_main.
int console_program(const print_core::System& sys, const std::vector<std::string>& args,
                    const Request& request, Program program, ConsoleIo io);

}  // namespace corvelin
