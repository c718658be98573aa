/*
 * Copies the pattern in one left-to-right pass, swapping arguments in as slots turn up.
 */
#include "fill.h"

namespace print_core {

std::string fill(std::string_view pattern, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(pattern.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A "%" at the very end is plain text; "%%s" gives "%" and then the argument.
        const bool slot = pattern[i] == '%' && i + 1 < pattern.size() &&
                          (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next < args.size();
        if (!slot) {
            out += pattern[i];
            continue;
        }
        out += args[next++];
        ++i;
    }
    return out;
}

}  // namespace print_core
