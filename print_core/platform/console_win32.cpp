// The console program's standard streams on Windows. Text goes to a console as UTF-16, the
// console's own character set, instead of as bytes in its code page: that needs no change
// of code page (which would outlive the program in the user's console) and shows Chinese
// the same under any code page.
#include <windows.h>

#include <cstddef>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform.h"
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

}  // namespace print_core::platform
