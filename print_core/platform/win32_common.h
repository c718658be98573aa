// What the Win32 halves of the platform layer share: the system's text for an error code
// and an owned kernel handle. Included by platform/*_win32.cpp only.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <cwchar>
#include <string>
#include <utility>

#include "utf16.h"

namespace print_core::platform {

// The system's message for an error code, with the code itself for support calls.
inline std::string _error_text(DWORD code) {
    wchar_t* buf = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
    std::wstring text = n != 0 ? std::wstring(buf, n) : std::wstring();
    if (buf != nullptr) LocalFree(buf);
    while (!text.empty() && std::wcschr(L" \t\r\n.", text.back()) != nullptr) text.pop_back();
    const std::string number = std::to_string(code);
    if (text.empty()) return "Windows error " + number;
    return to_utf8(text) + " (" + number + ")";
}

inline std::string _last_error_text() { return _error_text(GetLastError()); }

// Owns one kernel handle; INVALID_HANDLE_VALUE counts as none.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, nullptr));
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset(HANDLE h = nullptr) {
        if (h_ != nullptr) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

}  // namespace print_core::platform
