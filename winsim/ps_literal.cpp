/*
 * Walks a PowerShell script once, from left to right, and collects the values and byte ranges of
 * its single-quoted strings. The text is first decoded into code points, because typographic
 * quotes take several bytes. Reader::run then looks at the character under i_ and hands over to
 * the method for that construct, which moves i_ past its end. Double-quoted strings and comments
 * are stepped over without a record. A construct still open at the end clears complete and adds no
 * literal, but those found before it are kept.
 */
#include "ps_literal.h"

namespace winsim {

namespace {

// A code point with its byte range; invalid bytes stand for themselves (U+FFFD-like).
struct Cp {
    char32_t c = 0;
    std::size_t at = 0;
    std::size_t len = 1;
};

std::vector<Cp> _decode(std::string_view s) {
    std::vector<Cp> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the length. A byte that fits no pattern, or a
        // sequence cut off by the end of the text, is taken as a single byte, so i always moves
        // on.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (i + len > s.size()) len = 1;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // Each following byte adds six bits: E2 80 99 starts as 0x02, becomes 0x80 and then
        // 0x2019, a typographic quote.
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back({c, i, len});
        i += len;
    }
    return out;
}

bool _space(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0; }

// Where `#` starts a comment: at the start of a token.
bool _comment_start(const std::vector<Cp>& cps, std::size_t i) {
    // A # inside a word, as in a#b, is ordinary text.
    if (i == 0) return true;
    char32_t p = cps[i - 1].c;
    return _space(p) || p == ';' || p == '(' || p == '{' || p == ')' || p == '}' || p == '|';
}

class Reader {
public:
    explicit Reader(std::string_view s) : src_(s), cps_(_decode(s)) {}

    PsLiterals run() {
        while (i_ < cps_.size()) {
            char32_t c = cps_[i_].c;
            if (c == '`') {
                i_ += 2;  // escaped character: never opens anything
            } else if (is_ps_single_quote(c)) {
                single();
            } else if (c == '@' && next_is_here(1)) {
                here_string();
            } else if (is_ps_double_quote(c)) {
                dquote();
            } else if (c == '<' && at(i_ + 1) == '#') {
                block_comment();
            } else if (c == '#' && _comment_start(cps_, i_)) {
                while (i_ < cps_.size() && cps_[i_].c != '\n') ++i_;
            } else {
                ++i_;
            }
        }
        return out_;
    }

private:
    // Gives 0 past the end, which matches no quote or line break, so callers can look ahead
    // without a bounds check.
    char32_t at(std::size_t k) const { return k < cps_.size() ? cps_[k].c : 0; }

    // Turns an index into cps_ into a byte offset in the source. Past the end it gives the source
    // size, so a literal that closes the script still gets a correct end.
    std::size_t byte_at(std::size_t k) const { return k < cps_.size() ? cps_[k].at : src_.size(); }

    // A here-string needs a line break after its opening quote, with at most spaces or tabs
    // between. Otherwise the @ is passed over and the quote opens an ordinary string.
    bool next_is_here(std::size_t off) const {
        char32_t q = at(i_ + off);
        if (!is_ps_single_quote(q) && !is_ps_double_quote(q)) return false;
        std::size_t k = i_ + off + 1;
        while (at(k) == ' ' || at(k) == '\t') ++k;
        return at(k) == '\n' || (at(k) == '\r' && at(k + 1) == '\n');
    }

    void single() {
        PsLiteral lit;
        lit.begin = byte_at(i_);
        ++i_;
        for (;;) {
            if (i_ >= cps_.size()) {
                out_.complete = false;
                return;
            }
            const Cp& cp = cps_[i_];
            if (is_ps_single_quote(cp.c)) {
                // A quote followed by another does not close the literal: 'it''s' gives it's. The
                // two may be of different kinds, and the second is the one kept.
                if (!is_ps_single_quote(at(i_ + 1))) break;
                ++i_;  // a doubled quote stands for the second one
            }
            lit.value.append(src_.substr(cps_[i_].at, cps_[i_].len));
            ++i_;
        }
        ++i_;
        lit.end = byte_at(i_);
        out_.literals.push_back(std::move(lit));
    }

    // @' ... '@ (or @" ... "@): the body runs to a line that starts with the closing pair.
    void here_string() {
        bool single_quoted = is_ps_single_quote(at(i_ + 1));
        PsLiteral lit;
        lit.begin = byte_at(i_);
        i_ += 2;
        while (at(i_) != '\n') ++i_;
        ++i_;
        std::size_t body = i_;
        for (;;) {
            if (i_ >= cps_.size()) {
                out_.complete = false;
                return;
            }
            // i_ - 1 is valid even on the first pass, since the body starts just after a line
            // break.
            bool line_start = cps_[i_ - 1].c == '\n';
            char32_t q = at(i_);
            bool closes = single_quoted ? is_ps_single_quote(q) : is_ps_double_quote(q);
            if (line_start && closes && at(i_ + 1) == '@') break;
            ++i_;
        }
        // The body ends at the line break before the closing pair; an empty here-string
        // (the pair right on the next line) has no such break inside its body.
        std::size_t stop = i_ > body ? i_ - 1 : body;
        // In a CRLF script the \r belongs to the line break, not to the value. For @', ab and '@
        // on three lines the body starts at 3, the closing pair is at 6 and stop is 5, which
        // leaves "ab".
        if (stop > body && cps_[stop - 1].c == '\r') --stop;
        lit.value = std::string(src_.substr(byte_at(body), byte_at(stop) - byte_at(body)));
        i_ += 2;
        lit.end = byte_at(i_);
        // A double-quoted here-string is read only to get past it, so that quotes in its body open
        // nothing.
        if (single_quoted) out_.literals.push_back(std::move(lit));
    }

    void dquote() {
        ++i_;
        for (;;) {
            if (i_ >= cps_.size()) {
                out_.complete = false;
                return;
            }
            char32_t c = cps_[i_].c;
            // The character after a backtick is skipped unseen, so an escaped quote does not close
            // the string.
            if (c == '`') {
                i_ += 2;
                continue;
            }
            if (is_ps_double_quote(c)) {
                if (!is_ps_double_quote(at(i_ + 1))) break;
                i_ += 2;
                continue;
            }
            ++i_;
        }
        ++i_;
    }

    // Block comments do not nest: the first #> ends the comment.
    void block_comment() {
        i_ += 2;
        while (i_ < cps_.size() && !(cps_[i_].c == '#' && at(i_ + 1) == '>')) ++i_;
        if (i_ >= cps_.size()) {
            out_.complete = false;
            return;
        }
        i_ += 2;
    }

    std::string_view src_;
    std::vector<Cp> cps_;
    // An index into cps_, not a byte offset. Nothing resets it, so a Reader is good for one run.
    std::size_t i_ = 0;
    PsLiterals out_;
};

}  // namespace

bool is_ps_single_quote(char32_t c) { return c == U'\'' || (c >= 0x2018 && c <= 0x201B); }

bool is_ps_double_quote(char32_t c) { return c == U'"' || (c >= 0x201C && c <= 0x201E); }

PsLiterals read_ps_literals(std::string_view script) { return Reader(script).run(); }

}  // namespace winsim
