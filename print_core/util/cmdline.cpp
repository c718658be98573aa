#include "cmdline.h"

namespace print_core {

// The rule of the Microsoft C run-time and CommandLineToArgvW ("Parsing C++ command-line
// arguments"): 2n backslashes before a quote stand for n backslashes, 2n+1 for n and a
// literal quote; backslashes anywhere else are literal. An empty argument must be quoted or
// it vanishes from the list.
std::string quote_arg(const std::string& arg) {
    const bool quoted = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    std::string out;
    out.reserve(arg.size() + 2);
    if (quoted) out += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    // Trailing backslashes escape nothing unless a closing quote follows them.
    out.append(quoted ? backslashes * 2 : backslashes, '\\');
    if (quoted) out += '"';
    return out;
}

std::string join_command_line(const std::vector<std::string>& args) {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ' ';
        out += quote_arg(args[i]);
    }
    return out;
}

}  // namespace print_core
