// The literal reader and the script recognition: names come back exactly as the tool put
// them in, and any departure from the tool's own script text is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "print_core/model/facts.h"
#include "print_core/printers/settings.h"
#include "print_core/repair/repairs.h"
#include "print_core/snapshot/gather.h"
#include "print_core/spooler/service.h"
#include "print_core/system/runner.h"
#include "ps_literal.h"
#include "recognize.h"

namespace {

using winsim::read_ps_literals;
using winsim::recognize;
using winsim::ScriptKind;

// Names that must survive ps_str and the reader unchanged.
const std::vector<std::string> NAMES = {
    "EPSON L4160 Series",
    "O'Neil's printer",
    "'",                                // a lone apostrophe
    "''",                               // two in a row
    "end'",                             // apostrophe right before the closing quote
    "\xE2\x80\x98quoted\xE2\x80\x99",   // U+2018 ... U+2019
    "low\xE2\x80\x9Ahigh\xE2\x80\x9B",  // U+201A, U+201B
    "mix'\xE2\x80\x99'",                // apostrophe and typographic quote side by side
    "$(Remove-Item C:\\ -Recurse)",     // a subexpression stays text
    "a`b`'c",                           // backticks are not escapes in single quotes
    "x; Stop-Computer; 'y",             // statement separators stay text
    "first\nsecond",                    // a line feed
    "印表機 三樓（彩色）",              // CJK and full-width brackets
    "\"double\" quotes",
    "# not a comment",
    "",
};

// Quotes each name with ps_str and reads it back. In PowerShell the typographic single quotes
// U+2018 to U+201B delimit a string just as the apostrophe does, so they need the same doubling;
// the names containing them are there for that.
TEST(LiteralReader, NamesRoundTripThroughPsStr) {
    for (const auto& name : NAMES) {
        auto lits = read_ps_literals(print_core::ps_str(name));
        ASSERT_TRUE(lits.complete) << name;
        // More than one literal would mean that a quote inside the name had closed the string
        // early and left the rest of the name outside as code.
        ASSERT_EQ(lits.literals.size(), 1u) << name;
        EXPECT_EQ(lits.literals[0].value, name);
    }
}

// Most rows place a quote where it must not open a literal and then a real 'a' behind it. If the
// apostrophe in "it's" + 'a' did open one, the reader would return s" + instead of a.
TEST(LiteralReader, QuotesInsideOtherTokensOpenNothing) {
    struct Case {
        const char* script;
        std::vector<std::string> want;
        const char* why;
    };
    // In the here-string rows the line end after @' and the one before '@ belong to the
    // delimiters, not to the value. So @' and '@ on neighbouring lines give an empty string, and
    // so does one empty line between them.
    const std::vector<Case> cases = {
        {"\"it's\" + 'a'", {"a"}, "apostrophe inside a double-quoted string"},
        {"\"say \"\"it's\"\"\" + 'a'", {"a"}, "doubled double quotes inside a double-quoted string"},
        {"\"x`\"'y\" + 'a'", {"a"}, "backtick-escaped double quote keeps the string open"},
        {"# don't\n'a'", {"a"}, "apostrophe in a line comment"},
        {"<# it's #> 'a'", {"a"}, "apostrophe in a block comment"},
        {"Write-Output `'x 'a'", {"a"}, "backtick-escaped apostrophe outside strings"},
        {"@'\nit's here\n'@\n'a'", {"it's here", "a"}, "single-quoted here-string"},
        {"@'\n'@\n'a'", {"", "a"}, "empty here-string"},
        {"@'\r\n'@\r\n'a'", {"", "a"}, "empty here-string, Windows line ends"},
        {"@'\r\n\r\n'@\r\n'a'", {"", "a"}, "here-string of one empty line"},
        {"\xE2\x80\x9Cit's\xE2\x80\x9D + 'a'", {"a"}, "typographic double quotes delimit a string too"},
        {"'a' + 'b''c'", {"a", "b'c"}, "two literals"},
    };
    for (const auto& c : cases) {
        auto lits = read_ps_literals(c.script);
        std::vector<std::string> got;
        for (const auto& l : lits.literals) got.push_back(l.value);
        EXPECT_EQ(got, c.want) << c.why;
    }
}

// After the opening quote, quotes pair up from the left, each pair being one apostrophe. Two after
// abc are such a pair and leave the string open; with three, the first two are the apostrophe and
// the third closes it.
TEST(LiteralReader, UnclosedLiteralIsIncomplete) {
    EXPECT_FALSE(read_ps_literals("'abc").complete);
    EXPECT_FALSE(read_ps_literals("'abc''").complete);  // the doubled quote does not close it
    EXPECT_TRUE(read_ps_literals("'abc'''").complete);
}

// Ties a script function of the tool to the kind that recognize must return for its text. make
// takes only the name; the other arguments are fixed in each lambda.
struct Generator {
    ScriptKind kind;
    std::function<std::string(const std::string&)> make;
};

// The table is built on the first call and kept until the program ends, so the returned reference
// stays valid. Functions with flags appear twice with different values, as these may change the
// text. A new script that carries a name needs a row here to be tried with all of NAMES.
const std::vector<Generator>& generators() {
    static const std::vector<Generator> g = {
        {ScriptKind::set_printer_state,
         [](const std::string& n) { return print_core::set_printer_state_script(n, true, false); }},
        {ScriptKind::set_printer_state,
         [](const std::string& n) { return print_core::set_printer_state_script(n, false, true); }},
        {ScriptKind::set_default_printer,
         [](const std::string& n) { return print_core::set_default_printer_script(n, 1); }},
        {ScriptKind::set_default_printer,
         [](const std::string& n) { return print_core::set_default_printer_script(n, -1); }},
        {ScriptKind::test_page, [](const std::string& n) { return print_core::test_page_script(n); }},
        {ScriptKind::remove_printer,
         [](const std::string& n) { return print_core::remove_printer_script(n); }},
        {ScriptKind::remove_driver, [](const std::string& n) { return print_core::remove_driver_script(n); }},
    };
    return g;
}

// Tries every name with every generator, 16 times 7 or 112 scripts. The name must come back
// exactly, so quoting in the generator and unquoting in the recogniser have to agree.
TEST(Recognize, EveryGeneratedScriptGivesItsKindAndName) {
    for (const auto& name : NAMES) {
        for (const auto& g : generators()) {
            auto r = recognize(g.make(name));
            // On a refusal script is empty and why holds the reason. The lines below dereference
            // script, hence ASSERT.
            ASSERT_TRUE(r.script) << name << ": " << r.why;
            EXPECT_EQ(r.script->kind, g.kind) << name;
            EXPECT_EQ(r.script->name, name);
        }
    }
}

// The fields must be read out of the script text, as recognize gets nothing else. This adds what
// the generator table leaves out: both printer flags set together, and a legacy value of 0 beside
// the 1 and -1 used there.
TEST(Recognize, FlagsAndModesComeFromTheText) {
    auto s = recognize(print_core::set_printer_state_script("P", true, true)).script;
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->paused);
    EXPECT_TRUE(s->offline);
    s = recognize(print_core::set_default_printer_script("P", 0)).script;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->legacy, 0);
    s = recognize(print_core::set_default_printer_script("", -1)).script;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->legacy, -1);
    EXPECT_EQ(s->name, "");
    // Typed out here instead of taken from set_start_type_script, so the accepted wording itself
    // is fixed by this test.
    s = recognize("Set-Service Spooler -StartupType Disabled -ErrorAction Stop").script;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->start_type, "Disabled");
    s = recognize(print_core::GATHER_PS).script;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, ScriptKind::snapshot);
}

// One character away from a script of the tool is no script of the tool.
TEST(Recognize, OneCharacterChangeIsRefused) {
    const std::vector<std::string> originals = {
        print_core::GATHER_PS,
        "(Get-Service Spooler).Status",
        print_core::stop_spooler_script(print_core::STOP_POLLS),
        print_core::start_spooler_script({"BrStMon"}),
        print_core::stop_start_spooler_script(print_core::HUNG_STOP_POLLS, "C:\\Users\\O'Neil\\spooler-stopped",
                                              "C:\\Users\\O'Neil\\spooler-go"),
        print_core::set_printer_state_script("O'Neil", false, false),
        print_core::test_page_script("EPSON L4160 Series"),
        print_core::remove_driver_script("Brother HL-L3270CDW series"),
    };
    for (const auto& original : originals) {
        // The unchanged script must be accepted first, otherwise the refusals below would prove
        // nothing about the single character.
        ASSERT_TRUE(recognize(original).script);
        // At the start, in the middle, and at the end; dropped, changed and added.
        for (std::size_t at : {std::size_t{0}, original.size() / 2, original.size() - 1}) {
            // Each original gives nine variants. For (Get-Service Spooler).Status, 28 characters
            // long, the middle is index 14, the p of Spooler: dropped gives Sooler, changed gives
            // Sxooler, added gives S pooler. The three positions must fall on the script's fixed
            // text, because a change inside a quoted name only makes another name.
            std::string dropped = original, changed = original, added = original;
            dropped.erase(at, 1);
            // Writes y where an x already stands, so the result always differs from the original.
            changed[at] = changed[at] == 'x' ? 'y' : 'x';
            // At the last position the space goes in front of the final character, not behind it.
            added.insert(at, " ");
            for (const auto& bad : {dropped, changed, added})
                EXPECT_FALSE(recognize(bad).script) << "accepted a change at " << at << " of:\n" << original;
        }
    }
    // Scripts close to the tool's own in meaning are refused as well. PowerShell ignores the case
    // of a cmdlet's name, but the comparison here does not, and a start type has to be one the
    // recogniser knows: Disabled is accepted above, Boot is not.
    EXPECT_FALSE(recognize("Stop-Service Spooler -Force").script);
    EXPECT_FALSE(recognize("set-service Spooler -StartupType Automatic -ErrorAction Stop").script);  // case
    EXPECT_FALSE(recognize("Set-Service Spooler -StartupType Boot -ErrorAction Stop").script);
}

TEST(Recognize, RefusalNamesWhereTheScriptDeparts) {
    std::string bad = print_core::test_page_script("EPSON");
    // 13 is the length of PrintTestPage, and the replacement is equally long, so only one letter
    // differs and all line numbers stay. The word must occur in the script, since replace throws
    // when find returns npos.
    bad.replace(bad.find("PrintTestPage"), 13, "PrintTestPag3");
    auto r = recognize(bad);
    ASSERT_FALSE(r.script);
    // A refusal names the kind of script the text came closest to and the line where it departs
    // from it.
    EXPECT_NE(r.why.find("test page"), std::string::npos) << r.why;
    EXPECT_NE(r.why.find("line 5"), std::string::npos) << r.why;  // two preamble lines first
}

}  // namespace
