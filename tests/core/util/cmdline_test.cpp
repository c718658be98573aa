/*
 * Checks the quoting of single arguments and of whole command lines in two ways: against fixed
 * expected texts, and by splitting the result again with a small parser written here. The parser
 * follows the C run-time rules on its own, so a wrong idea in the quoting code does not cancel
 * itself out. The fixed texts also catch needless quotes, which a round trip would let through.
 */
#include "print_core/util/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace print_core {
namespace {

// A reference parser of the arguments after the program name, as the Microsoft C run-time
// and CommandLineToArgvW split them: blanks and tabs separate arguments outside quotes;
// 2n backslashes + quote -> n backslashes and a quote toggle; 2n+1 backslashes + quote ->
// n backslashes and a literal quote; other backslashes are literal; "" inside quotes is a
// literal quote.
std::vector<std::string> crt_split(const std::string& line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Checked after the blanks are skipped, so blanks at the end of the line do not yield an
        // extra empty argument.
        if (i >= n) break;
        std::string arg;
        bool in_quotes = false;
        while (i < n) {
            const char c = line[i];
            if (!in_quotes && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                // Backslashes count only once the character after the run is known. Three and a
                // quote give 3 / 2 = 1 backslash and a literal quote; two and a quote give one
                // backslash and leave the quote for the next turn, where it toggles.
                std::size_t bs = 0;
                while (i < n && line[i] == '\\') ++bs, ++i;
                if (i < n && line[i] == '"') {
                    arg.append(bs / 2, '\\');
                    if (bs % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(bs, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Applies only inside quotes. Outside them, "" opens and closes at once and adds
                // nothing.
                if (in_quotes && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                in_quotes = !in_quotes;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // Pushed even when empty, which is how a quoted empty argument survives the split.
        args.push_back(arg);
    }
    return args;
}

struct QuoteCase {
    const char* why;
    std::string arg;
    std::string quoted;
};

TEST(Cmdline, QuoteArgTable) {
    const std::vector<QuoteCase> cases = {
        {"plain", "ping", "ping"},
        {"empty must be quoted or it vanishes", "", "\"\""},
        {"blank", "a b", "\"a b\""},
        {"tab", "a\tb", "\"a\tb\""},
        {"line feeds alone need no quotes", "a\nb", "a\nb"},
        {"inner quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
        {"quote without blanks", "a\"b", "a\\\"b"},
        {"backslash before a quote doubled", "a\\\"b", "a\\\\\\\"b"},
        {"backslashes in the middle literal", "C:\\Windows\\System32", "C:\\Windows\\System32"},
        {"trailing backslash unquoted stays", "C:\\dir\\", "C:\\dir\\"},
        {"trailing backslash before closing quote doubled", "C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"two trailing backslashes quoted", "a b\\\\", "\"a b\\\\\\\\\""},
        {"CJK", "霽川 印表機", "\"霽川 印表機\""},
        {"ideographic space is no separator", "印\xE3\x80\x80表", "印\xE3\x80\x80表"},
        {"typographic quote untouched", "O\xE2\x80\x99Neil", "O\xE2\x80\x99Neil"},
    };
    // "prog" takes the place of the program name, so the argument under test is the second one.
    for (const auto& c : cases) {
        EXPECT_EQ(quote_arg(c.arg), c.quoted) << c.why;
        // Whatever the text, the CRT parser gives the argument back unchanged.
        EXPECT_EQ(crt_split("prog " + quote_arg(c.arg)), (std::vector<std::string>{"prog", c.arg})) << c.why;
    }
}

TEST(Cmdline, JoinedListRoundTrips) {
    // The last two lists put empty arguments and arguments made of nothing but backslashes, quotes
    // or blanks side by side, where a wrong quote would shift the border to the next argument.
    const std::vector<std::vector<std::string>> lists = {
        {"ping", "-n", "2", "-w", "1000", "192.168.1.20"},
        {"taskkill", "/F", "/IM", "spoolsv.exe"},
        {"powershell.exe", "-NoProfile", "-Command",
         "[Console]::OutputEncoding=[Text.Encoding]::UTF8\n$x = \"a b\"; Write-Output 'O''Neil' \\\"\\"},
        {"p", "", "", "x"},
        {"p", "\\", "\\\\", "\"", "\\\"", " ", "\t\t", "a\\ b\\"},
    };
    for (const auto& args : lists) {
        const std::string line = join_command_line(args);
        EXPECT_EQ(crt_split(line), args) << line;
    }
    EXPECT_EQ(join_command_line({"a", "b c", ""}), "a \"b c\" \"\"");
    EXPECT_EQ(join_command_line({}), "");
}

}  // namespace
}  // namespace print_core
