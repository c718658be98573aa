// Names from the system shown on a terminal: every control character is shown, none is
// obeyed.
#include <gtest/gtest.h>

#include "corvelin/core/visible.h"

namespace {

TEST(Visible, ShowsControlCharactersInsteadOfObeyingThem) {
    // Some inputs are split into two literals because a hex escape swallows every hex digit after
    // it: "\x07b" would be one character. The NUL case passes its length, 6, since a plain literal
    // would end at the NUL. Of the invalid bytes, each becomes its own U+FFFD, so two bytes give
    // two marks.
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain Chinese and a server path", "\\\\FILESRV01\\HP 報價單.pdf", "\\\\FILESRV01\\HP 報價單.pdf"},
        {"retitle the terminal (OSC ... BEL)", "a\x1b]0;pwned\x07" "b", "a␛]0;pwned␇b"},
        {"cursor up and erase the line: a fake row", "x\x1b[1A\x1b[2K✔ 列印工作", "x␛[1A␛[2K✔ 列印工作"},
        {"carriage return overwrites the row", "a\rb", "a␍b"},
        {"line feed starts a fake row", "a\nb", "a␊b"},
        {"tab, backspace, NUL", std::string("t\tb\bn\0", 6), "t␉b␈n␀"},
        {"DEL", "a\x7f", "a␡"},
        {"C1 CSI (U+009B) is ESC [", "a\xc2\x9b" "2J", "a␛[2J"},
        {"C1 OSC (U+009D) is ESC ]", "\xc2\x9d" "0;x", "␛]0;x"},
        {"bytes that are not UTF-8", "a\x9b\xff", "a\xef\xbf\xbd\xef\xbf\xbd"},
        {"no-break space stays (U+00A0 is text)", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(corvelin::visible(c.in), c.out) << c.what;
}

TEST(Visible, KeepsLineFeedsOnlyWhenAsked) {
    // The flag spares the line feed alone: the escape and the carriage return are still shown as
    // symbols.
    EXPECT_EQ(corvelin::visible("第一行\n第二行\x1b[0m\r", corvelin::KEEP_NEWLINES), "第一行\n第二行␛[0m␍");
    EXPECT_EQ(corvelin::visible("第一行\n第二行"), "第一行␊第二行");
}

}  // namespace
