// The registry values the tool reads itself, on Windows.
#include "registry.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <cwchar>
#include <string>

#include "utf16.h"

namespace print_core::platform {

std::optional<std::string> read_default_spool_directory() {
    const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
    const wchar_t* value = L"DefaultSpoolDirectory";
    // Raw text: the caller expands %NAME%, $NAME and ${NAME} by its own rule.
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        const LSTATUS status =
            RegGetValueW(HKEY_LOCAL_MACHINE, key, value, flags, nullptr, buf.data(), &size);
        if (status == ERROR_MORE_DATA) {
            bytes = size;  // changed between the two reads
            continue;
        }
        if (status != ERROR_SUCCESS) return std::nullopt;
        buf.resize(wcsnlen(buf.c_str(), size / sizeof(wchar_t)));
        return to_utf8(buf);
    }
    return std::nullopt;
}

}  // namespace print_core::platform
