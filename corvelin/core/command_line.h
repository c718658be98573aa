// What a command line asks of the two programs: the window program `corvelin` and the
// console program `corvelin-cli`. Every argument is checked, so a misspelt flag is refused
// with the usage text instead of being taken for no flag at all.
#pragma once

#include <string>
#include <vector>

namespace corvelin {

inline constexpr const char* CHECK_FLAG = "--check";
inline constexpr const char* JSON_FLAG = "--json";
inline constexpr const char* FIX_FLAG = "--fix";
inline constexpr const char* YES_FLAG = "--yes";
inline constexpr const char* UNDO_FLAG = "--undo";
inline constexpr const char* HELP_FLAG = "--help";
// --collect [FILE]: the field report (collect.h); FILE is the one argument a flag takes.
inline constexpr const char* COLLECT_FLAG = "--collect";
// Answers "yes" to the one question --yes leaves unanswered: clearing documents that
// cannot be kept for undo.
inline constexpr const char* DELETE_FLAG = "--delete-without-backup";

// The two programs built from this code.
enum class Program { window, cli };

enum class Wanted {
    window,       // the window (corvelin with no mode flag)
    self_check,   // corvelin --selftest
    console,      // --check, --fix, --undo or --collect
    usage,        // --help: the usage text on standard output, exit 0
    bad,          // an argument neither program knows, or corvelin-cli with no mode
    use_cli,      // corvelin.exe asked for a console mode: that is corvelin-cli.exe's work
};

struct Request {
    Wanted wanted = Wanted::window;
    std::string bad_arg;  // bad: the first unknown argument ("" when no mode was given)
};

// `args` starts with the program's name. `windows` tells whether this is the Windows build,
// where the window program is no console program and cannot give a console report.
Request read_command_line(const std::vector<std::string>& args, Program program, bool windows);

// The file name given after --collect at args[at], "" when the next argument is none (it is
// missing, empty, or a flag). The command line's check and the field report share the rule.
std::string collect_file_at(const std::vector<std::string>& args, std::size_t at);

// The usage text of the program's console modes, several lines, ending with a newline.
std::string usage_text(Program program);

// The answer to a bad command line: what was wrong, and the usage text.
std::string bad_command_line_text(const Request& request, Program program);

// What corvelin.exe says when it is given a console mode.
std::string use_cli_text();

}  // namespace corvelin
