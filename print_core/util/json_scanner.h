// A strict JSON scanner for the snapshot reader (facts_reader.cpp).
//
// The text itself is scanned here rather than by the JSON library's parser: the library's
// lexer keeps a copy of every character it reads for its error messages, and that copying
// was most of a large snapshot's reading time. The scanner accepts exactly the texts that
// the library's parser accepts (RFC 8259, strings checked as UTF-8, a byte order mark at the
// start allowed); the tests hold the two side by side.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "text.h"

namespace print_core::json_scan {

// Bytes of the UTF-8 sequence at `p` (1 to 4), or 0 when it is no valid one: no overlong
// forms, no surrogates, nothing above U+10FFFF.
inline std::size_t _utf8_length(const unsigned char* p, const unsigned char* end) {
    auto in = [](unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
    const std::size_t left = static_cast<std::size_t>(end - p);
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    if (in(c, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? 2 : 0;
    if (in(c, 0xE0, 0xEF)) {
        if (left < 3 || !in(p[2], 0x80, 0xBF)) return 0;
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return in(p[1], lo, hi) ? 3 : 0;
    }
    if (in(c, 0xF0, 0xF4)) {
        if (left < 4 || !in(p[2], 0x80, 0xBF) || !in(p[3], 0x80, 0xBF)) return 0;
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return in(p[1], lo, hi) ? 4 : 0;
    }
    return 0;
}

inline bool _digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether a number out of a double's range is too large (rather than too close to zero):
// by its decimal magnitude, digits before the point plus the exponent.
inline bool _too_large(const char* begin, const char* end) {
    const char* p = begin;
    if (*p == '-') ++p;
    long magnitude = 0;
    bool nonzero = false;
    for (; p != end && _digit(static_cast<unsigned char>(*p)); ++p) {
        nonzero = nonzero || *p != '0';
        if (nonzero) ++magnitude;
    }
    if (p != end && *p == '.')
        for (++p; p != end && _digit(static_cast<unsigned char>(*p)); ++p) {
            if (nonzero) break;
            if (*p != '0') break;
            --magnitude;  // leading zeros after the point
        }
    while (p != end && *p != 'e' && *p != 'E') ++p;
    long exponent = 0;
    if (p != end) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        for (; p != end && exponent < 100000; ++p) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// A strict JSON scanner that reports what it reads to `sink` as the library's SAX parser
// would. Containers are tracked on a stack of its own, so deep nesting needs no recursion.
template <typename Sink>
class Scanner {
public:
    Scanner(std::string_view text, Sink& sink)
        : p_(reinterpret_cast<const unsigned char*>(text.data())), end_(p_ + text.size()), sink_(sink) {}

    bool run() {
        if (p_ != end_ && *p_ == 0xEF) {  // a byte order mark, whole or not at all
            if (end_ - p_ < 3 || p_[1] != 0xBB || p_[2] != 0xBF) return false;
            p_ += 3;
        }
        space();
        if (!value()) return false;
        while (!open_.empty()) {
            space();
            if (p_ == end_) return false;
            const bool object = open_.back() == '{';
            if (*p_ == (object ? '}' : ']')) {
                ++p_;
                if (!close(object)) return false;
                continue;
            }
            if (!first_) {
                if (*p_ != ',') return false;
                ++p_;
                space();
            }
            first_ = false;
            if (object && !member_key()) return false;
            if (!value()) return false;
        }
        space();
        return p_ == end_ || *p_ == '\0';  // the library takes a NUL byte for the end of the text
    }

private:
    void space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool close(bool object) {
        open_.pop_back();
        first_ = false;
        return object ? sink_.end_object() : sink_.end_array();
    }

    bool member_key() {
        if (p_ == end_ || *p_ != '"') return false;
        ++p_;
        if (!text() || !sink_.key(buf_)) return false;
        space();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        space();
        return true;
    }

    bool value() {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
            case '[': {
                const bool object = *p_ == '{';
                open_.push_back(static_cast<char>(*p_++));
                first_ = true;
                return object ? sink_.start_object(std::size_t(-1)) : sink_.start_array(std::size_t(-1));
            }
            case '"':
                ++p_;
                return text() && sink_.string(buf_);
            case 't':
                return word("true") && sink_.boolean(true);
            case 'f':
                return word("false") && sink_.boolean(false);
            case 'n':
                return word("null") && sink_.null();
            default:
                return number();
        }
    }

    bool word(const char* w) {
        const std::size_t n = std::strlen(w);
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, w, n) != 0) return false;
        p_ += n;
        return true;
    }

    // The rest of a string after its opening quote, decoded into buf_.
    bool text() {
        buf_.clear();
        const unsigned char* run = p_;  // plain bytes not yet copied
        for (;;) {
            if (p_ == end_) return false;
            const unsigned char c = *p_;
            if (c == '"' || c == '\\') {
                buf_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
                ++p_;
                if (c == '"') return true;
                if (!escape()) return false;
                run = p_;
            } else if (c < 0x20) {
                return false;  // control characters must be escaped
            } else if (c < 0x80) {
                ++p_;
            } else {
                const std::size_t n = _utf8_length(p_, end_);
                if (n == 0) return false;
                p_ += n;
            }
        }
    }

    bool hex4(std::uint32_t& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = *p_++;
            const int d = _digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            out = out * 16 + static_cast<std::uint32_t>(d);
        }
        return true;
    }

    bool escape() {
        if (p_ == end_) return false;
        const unsigned char c = *p_++;
        switch (c) {
            case '"': buf_ += '"'; return true;
            case '\\': buf_ += '\\'; return true;
            case '/': buf_ += '/'; return true;
            case 'b': buf_ += '\b'; return true;
            case 'f': buf_ += '\f'; return true;
            case 'n': buf_ += '\n'; return true;
            case 'r': buf_ += '\r'; return true;
            case 't': buf_ += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate on its own
        if (cp >= 0xD800 && cp <= 0xDBFF) {  // must be followed by its low half
            std::uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        buf_ += u32_to_utf8(std::u32string(1, static_cast<char32_t>(cp)));
        return true;
    }

    bool digits() {
        if (p_ == end_ || !_digit(*p_)) return false;
        while (p_ != end_ && _digit(*p_)) ++p_;
        return true;
    }

    bool number() {
        const char* begin = reinterpret_cast<const char*>(p_);
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0')
            ++p_;
        else if (!digits())
            return false;
        bool whole = true;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (!digits()) return false;
            whole = false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
            whole = false;
        }
        const char* end = reinterpret_cast<const char*>(p_);
        if (whole) {
            // As the library does: whole numbers as integers while they fit, else as a double.
            if (negative) {
                std::int64_t n = 0;
                if (std::from_chars(begin, end, n).ec == std::errc{}) return sink_.number_integer(n);
            } else {
                std::uint64_t n = 0;
                if (std::from_chars(begin, end, n).ec == std::errc{}) return sink_.number_unsigned(n);
            }
        }
        // Too large for a double makes the text unreadable, as for the library; too close
        // to zero reads as zero.
        double d = 0;
        if (std::from_chars(begin, end, d).ec == std::errc::result_out_of_range) {
            if (_too_large(begin, end)) return false;
            d = 0.0;
        }
        return sink_.number_float(d, buf_);
    }

    const unsigned char* p_;
    const unsigned char* end_;
    Sink& sink_;
    std::string buf_;         // the string being read
    std::vector<char> open_;  // '{' or '[' for each open container
    bool first_ = false;      // the innermost container has no element yet
};

}  // namespace print_core::json_scan
