// The console on Windows: its code page, and standard streams of UTF-8 text. Text goes to a console as UTF-16, the
// console's own character set, instead of as bytes in its code page: that needs no change
// of code page (which would outlive the program in the user's console) and shows Chinese
// the same under any code page.
// clang-format off
#include <windows.h>
// clang-format on

#include <io.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "console.h"
#include "utf16.h"

namespace print_core::platform {

namespace {

// How many bytes at the start of `text` are whole UTF-8 characters: a character cut at the
// end waits in the buffer for its rest.
std::size_t _whole_chars(const char* text, std::size_t size) {
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// A stream buffer that writes its UTF-8 text to a console with WriteConsoleW.
class ConsoleBuf : public std::streambuf {
public:
    explicit ConsoleBuf(HANDLE console) : console_(console) { setp(buf_, buf_ + sizeof buf_); }

protected:
    int_type overflow(int_type c) override {
        if (_drain() != 0) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    int sync() override { return _drain(); }

private:
    // Writes the whole characters in the buffer; 0 on success, -1 when the console refused.
    int _drain() {
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        const std::size_t whole = _whole_chars(pbase(), size);
        if (whole > 0 && !_write(pbase(), whole)) return -1;
        const std::size_t rest = size - whole;
        std::char_traits<char>::move(buf_, pbase() + whole, rest);
        setp(buf_, buf_ + sizeof buf_);
        pbump(static_cast<int>(rest));
        return 0;
    }

    bool _write(const char* text, std::size_t size) {
        const std::wstring wide = to_wide(std::string_view(text, size));
        if (wide.empty()) return false;
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            if (!WriteConsoleW(console_, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written,
                               nullptr) ||
                written == 0)
                return false;
            done += written;
        }
        return true;
    }

    HANDLE console_;
    char buf_[4096];
};

// Puts a ConsoleBuf under `stream` when its handle is a console; pipes and files keep the
// C run-time's own buffer.
void _to_console(std::ostream& stream, DWORD which) {
    const HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return;
    // One for the program's life: the streams keep pointing at it until it ends.
    stream.rdbuf(new ConsoleBuf(h));
}

}  // namespace

void use_console_streams() {
    _to_console(std::cout, STD_OUTPUT_HANDLE);
    _to_console(std::cerr, STD_ERROR_HANDLE);
}

// ---- console text ---------------------------------------------------------------------

unsigned oem_codepage() {
    const UINT cp = GetOEMCP();
    return cp != 0 ? cp : GetACP();
}

namespace {

constexpr int _max_int = 0x7fffffff;

// One character's bytes, or U+FFFD when the code page has no character for them.
void _decode_piecewise(UINT cp, std::string_view bytes, std::wstring& out) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const bool lead = IsDBCSLeadByteEx(cp, static_cast<BYTE>(bytes[i])) != FALSE;
        const int len = lead && i + 1 < bytes.size() ? 2 : 1;
        wchar_t w[2];
        const int n =
            lead && len == 1 ? 0 : MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data() + i, len, w, 2);
        if (n > 0) {
            out.append(w, static_cast<std::size_t>(n));
            i += static_cast<std::size_t>(len);
        } else {
            // A bad pair costs only its first byte: the second may start the next character.
            out.push_back(L'\uFFFD');
            i += 1;
        }
    }
}

}  // namespace

std::string decode_console(const std::string& bytes) {
    if (bytes.empty()) return {};
    const UINT cp = oem_codepage();
    const int len = static_cast<int>(std::min<std::size_t>(bytes.size(), _max_int));
    // UTF-8 already turns bad sequences into U+FFFD without the strict flag.
    const DWORD flags = cp == CP_UTF8 ? 0 : MB_ERR_INVALID_CHARS;
    const int n = MultiByteToWideChar(cp, flags, bytes.data(), len, nullptr, 0);
    std::wstring wide;
    if (n > 0) {
        wide.resize(static_cast<std::size_t>(n));
        MultiByteToWideChar(cp, flags, bytes.data(), len, wide.data(), n);
    } else {
        _decode_piecewise(cp, bytes, wide);
    }
    return to_utf8(wide);
}

// ---- a GUI program's console -----------------------------------------------------------

namespace {

// A standard handle that leads nowhere (a GUI program's, when nothing was redirected).
bool _unset(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

// Joins a C stream to the console and makes its handle the standard one, which the
// console streams look up (a GUI program's run-time library does not set it itself).
void _reopen(const char* device, const char* mode, FILE* stream, DWORD which) {
    if (!std::freopen(device, mode, stream)) return;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (handle != INVALID_HANDLE_VALUE) SetStdHandle(which, handle);
}

}  // namespace

void attach_console() {
    const bool out = _unset(STD_OUTPUT_HANDLE), err = _unset(STD_ERROR_HANDLE), in = _unset(STD_INPUT_HANDLE);
    if ((out || err || in) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (out) _reopen("CONOUT$", "w", stdout, STD_OUTPUT_HANDLE);
        if (err) _reopen("CONOUT$", "w", stderr, STD_ERROR_HANDLE);
        if (in) _reopen("CONIN$", "r", stdin, STD_INPUT_HANDLE);
    }
    // The text goes to the console as UTF-16, as in the console program: the console's
    // code page is the user's, before and after.
    use_console_streams();
}

}  // namespace print_core::platform
