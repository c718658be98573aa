// Reads the single-quoted string literals out of a PowerShell script by PowerShell's own
// tokenizer rules: a literal opens with an apostrophe or a typographic single quote
// (U+2018..U+201B), any two of those in a row stand for one (the second), and any single
// one closes it. Double-quoted strings, comments and backtick escapes are skipped, so a
// quote inside them opens nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace winsim {

struct PsLiteral {
    std::string value;      // the text the literal stands for
    std::size_t begin = 0;  // byte offset of the opening quote
    std::size_t end = 0;    // byte offset just past the closing quote
};

struct PsLiterals {
    std::vector<PsLiteral> literals;
    bool complete = true;  // false: a string or comment was still open at the end
};

PsLiterals read_ps_literals(std::string_view script);

bool is_ps_single_quote(char32_t c);
bool is_ps_double_quote(char32_t c);

}  // namespace winsim
