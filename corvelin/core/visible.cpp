/*
 * Decodes UTF-8 to code points, swaps each control character for printable ones and encodes the
 * result as UTF-8 again.
 */
#include "visible.h"

#include "print_core/util/text.h"

namespace corvelin {

namespace {

constexpr char32_t CONTROL_PICTURES = 0x2400;  // U+2400 "␀" to U+241F "␟"
constexpr char32_t DEL_PICTURE = 0x2421;       // "␡"
constexpr char32_t ESC = 0x1B;

}  // namespace

std::string visible(std::string_view text, bool keep_newlines) {
    std::u32string out;
    for (const char32_t c : print_core::utf8_to_u32(text)) {
        // Tested before the C0 range, which would otherwise turn a kept line feed into U+240A.
        if (c == U'\n' && keep_newlines) {
            out += c;
        } else if (c < 0x20) {
            out += CONTROL_PICTURES + c;
        } else if (c == 0x7F) {
            out += DEL_PICTURE;
        } else if (c >= 0x80 && c < 0xA0) {
            // U+009D becomes U+241B followed by 0x9D - 0x40 = 0x5D, a "]".
            out += CONTROL_PICTURES + ESC;
            out += c - 0x40;
        } else {
            out += c;
        }
    }
    return print_core::u32_to_utf8(out);
}

}  // namespace corvelin
