// The process environment on Windows.
#include "env.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdlib>
#include <string>

#include "utf16.h"

namespace print_core::platform {

// The process environment (what children inherit) is the truth; the C run-time's copy
// is kept in step for code that reads getenv. The run-time cannot hold an empty value.
std::optional<std::string> get_env(const std::string& name) {
    const std::wstring wname = to_wide(name);
    DWORD size = 256;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::wstring buf(size, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), size);
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < size) {
            buf.resize(n);
            return to_utf8(buf);
        }
        size = n;  // n is the size needed, terminator included
    }
    return std::nullopt;
}

void set_env(const std::string& name, const std::string& value) {
    const std::wstring wname = to_wide(name);
    const std::wstring wvalue = to_wide(value);
    _wputenv((wname + L"=" + wvalue).c_str());
    SetEnvironmentVariableW(wname.c_str(), wvalue.c_str());
}

void unset_env(const std::string& name) {
    const std::wstring wname = to_wide(name);
    _wputenv((wname + L"=").c_str());
    SetEnvironmentVariableW(wname.c_str(), nullptr);
}

}  // namespace print_core::platform
