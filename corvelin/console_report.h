// The console report: the check and the one-click repair with no window, for help desks
// on a remote shell and for fleet tools. Uses no GUI toolkit, so it runs with no display.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "entry.h"
#include "print_core/diagnosis.h"
#include "print_core/facts.h"

namespace corvelin {

inline constexpr const char* CHECK_FLAG = "--check";
inline constexpr const char* JSON_FLAG = "--json";
inline constexpr const char* FIX_FLAG = "--fix";
inline constexpr const char* YES_FLAG = "--yes";
inline constexpr const char* UNDO_FLAG = "--undo";

// Exit codes of the console report.
inline constexpr int EXIT_OK = 0;            // all_ok (after the run, for --fix); --undo: all restored
inline constexpr int EXIT_FAILING = 1;       // a check fails; --undo: an item failed
inline constexpr int EXIT_UNREADABLE = 2;    // the snapshot could not be read
inline constexpr int EXIT_NOTHING_RUN = 3;   // --fix: declined, or nothing software can repair;
                                             // --undo: declined, or nothing to undo
inline constexpr int EXIT_WRITE_FAILED = 4;  // the report could not be written (its reader went away)

// Whether the command line asks for the console report.
bool wants_console(const std::vector<std::string>& args);

// The symbol of a check state, as the window's rows show it ("✔", "⚠", "✘", "－", "…").
std::string mark_symbol(const std::string& state);

// "<mark> <title padded>\u3000<detail>", one line per check.
std::string check_rows(const std::vector<print_core::CheckResult>& checks);

// {"checks": [...], "verdict": ..., "plan": [...], "facts": ... or null}
std::string report_json(const print_core::Evaluation& e, const print_core::Facts* facts);

struct ConsoleIo {
    std::ostream& out;  // the report
    std::ostream& err;  // progress and errors
    std::istream& in;   // the answer to the question of --fix
};

// Runs --check, --check --json, --fix or --undo; returns the exit code.
int console_main(const std::vector<std::string>& args, ConsoleIo io, const Elevation& how = {});
int console_main(const std::vector<std::string>& args);

}  // namespace corvelin
