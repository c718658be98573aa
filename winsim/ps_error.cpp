/*
 * Lays out PowerShell error text with CRLF line ends. ps_error looks up the statement in the
 * script and derives the line, the column and the quoted source line from where it first occurs.
 */
#include "ps_error.h"

#include "print_core/util/text.h"

namespace winsim {

// Expects bare \n line ends: "a\nb" becomes "a\r\nb\r\n", while empty text stays empty.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    if (!text.empty() && text.back() != '\n') out += "\r\n";
    return out;
}

std::string ps_error(const std::string& script, const PsErrorRecord& e) {
    std::size_t line = 1, col = 1;
    std::string line_text = e.statement;
    // An empty statement would match at position 0, so it counts as not found.
    if (auto pos = e.statement.empty() ? std::string::npos : script.find(e.statement);
        pos != std::string::npos) {
        std::size_t start = script.rfind('\n', pos);
        start = start == std::string::npos ? 0 : start + 1;
        std::size_t stop = script.find('\n', pos);
        if (stop == std::string::npos) stop = script.size();
        for (std::size_t i = 0; i < start; ++i)
            if (script[i] == '\n') ++line;
        // Counted in characters, not bytes, so that the ~ marks stay under the statement when
        // non-ASCII text precedes it.
        col = print_core::char_count(script.substr(start, pos - start)) + 1;
        line_text = script.substr(start, stop - start);
        if (!line_text.empty() && line_text.back() == '\r') line_text.pop_back();
    }
    std::string out;
    out += (e.cmdlet.empty() ? "" : e.cmdlet + " : ") + e.message + "\r\n";
    out += "At line:" + std::to_string(line) + " char:" + std::to_string(col) + "\r\n";
    out += "+ " + line_text + "\r\n";
    out += "+ " + std::string(col - 1, ' ') + std::string(print_core::char_count(e.statement), '~') + "\r\n";
    out += "    + CategoryInfo          : " + e.category + "\r\n";
    out += "    + FullyQualifiedErrorId : " + e.error_id + "\r\n";
    out += " \r\n";
    return out;
}

}  // namespace winsim
