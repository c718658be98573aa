// UTF-8 text to the UTF-16 of the Win32 "W" calls and back: the one converter of the tool and
// of winsim. Windows only (wchar_t is UTF-16 there); defined in platform/utf16_win32.cpp.
#pragma once

#include <string>
#include <string_view>

namespace print_core::platform {

// Invalid UTF-8 bytes become U+FFFD (MultiByteToWideChar without MB_ERR_INVALID_CHARS).
std::wstring to_wide(std::string_view utf8);
// Lone surrogates become U+FFFD (WideCharToMultiByte).
std::string to_utf8(std::wstring_view wide);

}  // namespace print_core::platform
