/*
 * Handles UTF-8 text through one decoder, _decode_one, which the decoding, counting, cutting and
 * sanitizing functions step through, so they agree on where a character begins even in damaged
 * input. Cuts are made on the raw bytes first and the piece is sanitized afterwards. Trimming,
 * case changes and line splitting work on single bytes, which holds because an ASCII byte never
 * occurs inside a multi-byte sequence.
 */
#include "text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace print_core {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
bool _is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one code point at s[i] and advances i. An ill-formed sequence yields U+FFFD for
// its maximal valid prefix (at least one byte), the Unicode-recommended practice that
// Python's and ICU's decoders follow as well.
char32_t _decode_one(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only begin overlong forms and F5 to FF lie above U+10FFFF, so they end in
    // the last branch together with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        ++i;
        return REPLACEMENT;
    }
    std::size_t j = i + 1;
    for (std::size_t k = 1; k < len; ++k, ++j) {
        if (j >= s.size()) {
            // The input ends inside the sequence: the bytes read so far count as one replacement.
            i = j;
            return REPLACEMENT;
        }
        const auto b = static_cast<unsigned char>(s[j]);
        const bool ok = k == 1 ? (b >= lo && b <= hi) : _is_cont(b);
        if (!ok) {
            // The offending byte is left unread because it may begin the next character: E4 41
            // gives U+FFFD and then "A".
            i = j;
            return REPLACEMENT;
        }
        // Each continuation byte adds six bits: E6 9C 83 goes 0x6, 0x19C, 0x6703.
        cp = (cp << 6) | (b & 0x3F);
    }
    i = j;
    return cp;
}

void _append_utf8(std::string& out, char32_t cp) {
    // Surrogates and values above U+10FFFF have no UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool _is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string utf8_sanitize(std::string_view bytes) {
    std::string out;
    // Only an estimate: one bad byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t start = i;
        const char32_t cp = _decode_one(bytes, i);
        // A well-formed U+FFFD decodes to the same value as an error, so the source bytes decide
        // which it was.
        if (cp == REPLACEMENT && bytes.substr(start, i - start) != "\xEF\xBF\xBD") {
            _append_utf8(out, REPLACEMENT);
        } else {
            out.append(bytes.substr(start, i - start));
        }
    }
    return out;
}

std::u32string utf8_to_u32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) out += _decode_one(s, i);
    return out;
}

std::string u32_to_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) _append_utf8(out, cp);
    return out;
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        _decode_one(s, i);
        ++n;
    }
    return n;
}

std::string first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    // Stepping by whole characters leaves i on a boundary, so the cut splits no character.
    for (std::size_t k = 0; k < n && i < s.size(); ++k) _decode_one(s, i);
    return utf8_sanitize(s.substr(0, i));
}

std::string last_chars(std::string_view s, std::size_t n) {
    const std::size_t total = char_count(s);
    // Also keeps the unsigned total - n below from wrapping around.
    if (total <= n) return utf8_sanitize(s);
    std::size_t i = 0;
    for (std::size_t k = 0; k < total - n; ++k) _decode_one(s, i);
    return utf8_sanitize(s.substr(i));
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && _is_space(s[b])) ++b;
    while (e > b && _is_space(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Trimming comes first so that trailing line breaks do not use up the n characters.
std::string tail(std::string_view s, std::size_t n) { return last_chars(trim(s), n); }

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::vector<std::string> split_lines(std::string_view s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A break at the very end adds no empty line: "a\n" gives one line, "a\n\n" gives "a" and "".
    while (start < s.size()) {
        std::size_t nl = s.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.emplace_back(s.substr(start));
            break;
        }
        std::size_t end = nl;
        // The end > start test keeps an empty line from looking at the byte before it.
        if (end > start && s[end - 1] == '\r') --end;
        lines.emplace_back(s.substr(start, end - start));
        start = nl + 1;
    }
    return lines;
}

std::string one_line(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Skips a CR only before LF, so "a\r\nb" becomes "a b" and a lone CR stays.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i] == '\n' ? ' ' : s[i];
    }
    return out;
}

std::filesystem::path u8path(std::string_view s) {
    // char8_t tells path that the bytes are UTF-8; plain char would be read in the system's own
    // narrow encoding on Windows.
    const std::u8string u8(reinterpret_cast<const char8_t*>(s.data()), s.size());
    return std::filesystem::path(u8);
}

std::string path_u8(const std::filesystem::path& p) {
    const std::u8string u8 = p.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

// std::to_chars rounds the exact binary value, so an exact half goes to the even digit on
// every platform, unlike some C run-times' printf.
std::string fmt_bytes(double n) {
    static constexpr std::array<const char*, 4> UNITS = {"B", "KB", "MB", "GB"};
    if (!std::isfinite(n) || n < 0) n = 0;  // not a byte count; also keeps the cast below defined
    std::size_t unit = 0;
    // Stops at the last unit, so 2 TB comes out as "2048.0 GB".
    while (n >= 1024 && unit + 1 < UNITS.size()) {
        n /= 1024;
        ++unit;
    }
    if (unit == 0) return std::to_string(static_cast<std::int64_t>(n)) + " B";
    std::array<char, 512> buf{};  // room for the largest double in GB
    // 1280 bytes are exactly 1.25 KB and come out as "1.2 KB".
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), n, std::chars_format::fixed, 1);
    if (ec != std::errc()) return "0 B";
    return std::string(buf.data(), end) + " " + UNITS[unit];
}

}  // namespace print_core
