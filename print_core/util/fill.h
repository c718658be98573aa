// Fills the "%s" / "%d" placeholders of a fixed text, in order, with ready-made texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace print_core {

// Each "%s" or "%d" of `pattern` takes the next of `args`; inserted text is never rescanned,
// so a name holding "%s" stays as it is. Placeholders without an argument are left as they are.
std::string fill(std::string_view pattern, const std::vector<std::string>& args);

}  // namespace print_core
