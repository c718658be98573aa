/*
 * Pins the text helpers with literal inputs and outputs: repairing UTF-8, counting and cutting by
 * code point, splitting lines, trimming, changing ASCII case, path conversion and byte sizes. Many
 * inputs mix Chinese text with ASCII, so a helper that worked by bytes where characters are meant
 * would give a different result. Ill-formed bytes are written as escapes to keep the source itself
 * valid.
 */
#include "print_core/util/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace print_core {
namespace {

struct SanitizeCase {
    const char* why;
    std::string in;
    std::string out;
};

TEST(Text, Utf8SanitizeReplacesEachIllFormedPart) {
    const std::string R = "\xEF\xBF\xBD";
    // A cut-off sequence that began correctly becomes one U+FFFD, so E5 8D gives one. Where the
    // second byte cannot follow the lead, each byte is replaced alone, so E0 80 AF gives three.
    // The NUL row passes its length because the literal would otherwise end there.
    const std::vector<SanitizeCase> cases = {
        {"ascii untouched", "abc", "abc"},
        {"CJK untouched", "印表機", "印表機"},
        {"4-byte emoji untouched", "\xF0\x9F\x96\xA8", "\xF0\x9F\x96\xA8"},
        {"a real U+FFFD stays one", R, R},
        {"lone continuation byte", "a\x80z", "a" + R + "z"},
        {"invalid lead byte", "\xFF", R},
        {"cp950 bytes (Big5)", "\xA6\x4C", R + "L"},
        {"truncated 3-byte at end", "x\xE5\x8D", "x" + R},
        {"truncated 3-byte before ascii", "\xE5\x8Dz", R + "z"},
        {"overlong slash", "\xC0\xAF", R + R},
        {"overlong 3-byte", "\xE0\x80\xAF", R + R + R},
        {"UTF-16 surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_sanitize(c.in), c.out) << c.why;
}

TEST(Text, CharCountingUsesCodePoints) {
    EXPECT_EQ(char_count(""), 0u);
    EXPECT_EQ(char_count("印表機abc"), 6u);
    EXPECT_EQ(char_count("\xF0\x9F\x96\xA8!"), 2u);
    EXPECT_EQ(utf8_to_u32("印a"), U"印a");
    EXPECT_EQ(u32_to_utf8(U"印a\U0001F5A8"), "印a\xF0\x9F\x96\xA8");
    // A lone surrogate has no UTF-8 form, so it is written as U+FFFD.
    EXPECT_EQ(u32_to_utf8(std::u32string(1, char32_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, CuttingNeverSplitsACharacter) {
    // 11 characters but 19 bytes, as each Chinese one takes three. The last 8 are therefore the 7
    // ASCII letters and one Chinese character.
    const std::string s = "列印服務stopped";  // 4 CJK + 7 ASCII
    EXPECT_EQ(first_chars(s, 2), "列印");
    EXPECT_EQ(first_chars(s, 5), "列印服務s");
    EXPECT_EQ(first_chars(s, 100), s);
    EXPECT_EQ(first_chars(s, 0), "");
    EXPECT_EQ(last_chars(s, 8), "務stopped");
    EXPECT_EQ(last_chars(s, 11), s);
    EXPECT_EQ(last_chars(s, 0), "");
    EXPECT_EQ(last_chars("", 3), "");
    // The tail of a failure message: trimmed first, then cut.
    EXPECT_EQ(tail("  \r\n錯誤：找不到印表機\r\n\n", 6), "找不到印表機");
    // Nothing is left after trimming, so the result is empty whatever the limit.
    EXPECT_EQ(tail(" \t\n", 5), "");
    const std::string long_text(1000, 'x');
    // The limit counts characters: 299 x and the final one make 300, although that is 302 bytes.
    EXPECT_EQ(tail(long_text + "尾", 300), std::string(299, 'x') + "尾");
}

TEST(Text, SplitLinesDropsCarriageReturnsAndTheEmptyTail) {
    struct Case {
        std::string in;
        std::vector<std::string> out;
    };
    // A line feed ends a line and does not open a new one, so "a\n\n" gives "a" and one empty
    // line, not two. Text after the last feed still counts as a line.
    const std::vector<Case> cases = {
        {"", {}},
        {"one", {"one"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"\n\nx", {"", "", "x"}},
        {"a\n\n", {"a", ""}},
        {"a\r\r\n", {"a\r"}},  // only one CR belongs to the break
    };
    for (const auto& c : cases) EXPECT_EQ(split_lines(c.in), c.out) << c.in;
}

TEST(Text, SmallHelpers) {
    EXPECT_EQ(trim(" \t\r\n\v\fx y\n"), "x y");
    EXPECT_EQ(trim("\xE3\x80\x80x"), "\xE3\x80\x80x");  // ideographic space is text, not a blank
    EXPECT_EQ(ascii_upper("usb001 印 Ärger"), "USB001 印 ÄRGER");
    EXPECT_EQ(ascii_lower("WSD-Port 印"), "wsd-port 印");
    EXPECT_TRUE(starts_with("CORVELIN_JSON={}", "CORVELIN_JSON="));
    EXPECT_FALSE(starts_with(" CORVELIN_JSON=", "CORVELIN_JSON="));
    EXPECT_TRUE(contains("a RV=0 b", "RV=0"));
    EXPECT_FALSE(contains("RV=", "RV=0"));
    EXPECT_EQ(join({"甲", "乙", "丙"}, "、"), "甲、乙、丙");
    EXPECT_EQ(join({}, "、"), "");
    // A CR LF pair becomes one blank, not two, and a CR without a line feed stays.
    EXPECT_EQ(one_line("a\r\nb\nc\r"), "a b c\r");
}

TEST(Text, PathsRoundTripUtf8) {
    const std::string name = "備份/霽川 1.json";
    EXPECT_EQ(path_u8(u8path(name)), name);
    EXPECT_EQ(path_u8(u8path(name).filename()), "霽川 1.json");
}

struct BytesCase {
    double n;
    const char* text;
};

TEST(FmtBytes, Table) {
    // 1048575 / 1024 is just under 1024, so the unit stays KB although it rounds to 1024.0. 1.25
    // and 1.75 are exact halves in binary and go to the even digits 2 and 8, while 1.35 is not
    // exact and rounds up normally.
    const BytesCase table[] = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1023.9, "1023 B"},  // the fraction is dropped in bytes
        {1024, "1.0 KB"},
        {1.25 * 1024, "1.2 KB"},  // an exact half goes to the even digit
        {1.35 * 1024, "1.4 KB"},
        {1.5 * 1024, "1.5 KB"},
        {1.75 * 1024, "1.8 KB"},
        {2048, "2.0 KB"},
        {1048575, "1024.0 KB"},  // the unit is chosen before rounding
        {1048576, "1.0 MB"},
        {3145728, "3.0 MB"},
        {1073741824, "1.0 GB"},
        {1099511627776.0, "1024.0 GB"},  // GB is the largest unit
    };
    for (const BytesCase& c : table) EXPECT_EQ(fmt_bytes(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace print_core
