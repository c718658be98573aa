/*
 * Each converter calls its Win32 function twice, first without a buffer to learn the length and
 * then to fill a string of that size, so both calls must get the same input, length and flags.
 */
#include "utf16.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>

namespace print_core::platform {

namespace {
// The Win32 calls count in int; longer text is cut there.
constexpr std::size_t _max_int = 0x7fffffff;
}  // namespace

std::wstring to_wide(std::string_view s) {
    // The call fails on a length of 0, so empty text returns early. The explicit length also means
    // the view needs no terminator.
    if (s.empty()) return {};
    const int len = static_cast<int>(std::min(s.size(), _max_int));
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), len, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), len, w.data(), n);
    return w;
}

std::string to_utf8(std::wstring_view w) {
    if (w.empty()) return {};
    const int len = static_cast<int>(std::min(w.size(), _max_int));
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), len, s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace print_core::platform
