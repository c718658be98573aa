/*
 * Dispatches on the first word of the command line and turns the outcome into an exit code.
 * Subcommands get the whole argument vector, so the root path is at index 1 and further words
 * start at index 2. Usage mistakes return 2, while serve supplies its own code.
 */
#include "cli.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "os.h"
#include "print_core/util/text.h"
#include "scenario.h"

namespace winsim {

namespace {

const char* USAGE =
    "winsim: a simulated Windows PC for the printer repair tool\n"
    "\n"
    "  winsim init ROOT SCENARIO   lay out a sim root (use it as SystemRoot)\n"
    "  winsim show ROOT            the machine in plain words\n"
    "  winsim set ROOT ...         change it (winsim set --help)\n"
    "  winsim serve ROOT           loopback TCP listeners for the network printers that are on\n"
    "  winsim scenarios            the built-in scenarios\n";

int _init(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        std::cerr << "usage: winsim init ROOT SCENARIO   (winsim scenarios lists them)\n";
        return 2;
    }
    SimRoot r = init_root(print_core::u8path(args[1]), args[2], os::self_exe());
    std::cout << "Laid out the simulated PC \"" << args[2] << "\" at " << print_core::path_u8(r.root) << "\n"
              << "Start the tool with SystemRoot=" << print_core::path_u8(r.root) << "\n\n"
              << show_text(r);
    return 0;
}

int _scenarios() {
    std::size_t width = 0;
    auto all = list_scenarios();
    // The longest name sets the column: with names of 4 and 9 characters, the shorter gets 7
    // spaces and both summaries start after 11.
    for (const auto& s : all) width = std::max(width, s.name.size());
    for (const auto& s : all)
        std::cout << s.name << std::string(width + 2 - s.name.size(), ' ') << s.summary << "\n";
    return 0;
}

int _set(const std::vector<std::string>& args) {
    // Tested before the length check, since "set --help" has only two words and would otherwise
    // count as a usage error.
    if (args.size() >= 2 && (args[1] == "--help" || args[1] == "-h")) {
        std::cout << SET_USAGE;
        return 0;
    }
    if (args.size() < 3) {
        std::cerr << SET_USAGE;
        return 2;
    }
    SimRoot r = open_root(args[1]);
    try {
        // apply_set finishes before the first line is printed, so a throw leaves stdout empty.
        for (const auto& line : apply_set(r, {args.begin() + 2, args.end()})) std::cout << line << "\n";
    } catch (const std::invalid_argument& e) {
        std::cerr << "winsim set: " << e.what() << "\n\n" << SET_USAGE;
        return 2;
    }
    return 0;
}

}  // namespace

int winsim_main(const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << USAGE;
        // A bare call prints the same help but returns 2, so a calling script sees that no command
        // ran.
        return args.empty() ? 2 : 0;
    }
    const std::string& cmd = args[0];
    if (cmd == "init") return _init(args);
    if (cmd == "scenarios") return _scenarios();
    if (cmd == "set") return _set(args);
    // A wrong word count falls through to the usage error below, which keeps args[1] in range
    // here.
    if ((cmd == "show" || cmd == "serve") && args.size() == 2) {
        SimRoot r = open_root(args[1]);
        if (cmd == "serve") return serve(r);
        std::cout << show_text(r);
        return 0;
    }
    std::cerr << USAGE;
    return 2;
}

}  // namespace winsim
