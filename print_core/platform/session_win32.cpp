// The session around the process on Windows: arguments, display, console.
#include "../platform.h"

#include <cstdio>

// clang-format off
#include <windows.h>  // first: shellapi.h builds on its types
#include <shellapi.h>
// clang-format on

namespace print_core::platform {

namespace {

std::string _utf8(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// A standard handle that leads nowhere (a GUI program's, when nothing was redirected).
bool _unset(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

}  // namespace

std::vector<std::string> utf8_args(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(_utf8(wide[i]));
    LocalFree(wide);
    return args;
}

bool has_display() { return true; }

void attach_console() {
    const bool out = _unset(STD_OUTPUT_HANDLE), err = _unset(STD_ERROR_HANDLE), in = _unset(STD_INPUT_HANDLE);
    if ((out || err || in) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE* ignored = nullptr;
        if (out) ignored = std::freopen("CONOUT$", "w", stdout);
        if (err) ignored = std::freopen("CONOUT$", "w", stderr);
        if (in) ignored = std::freopen("CONIN$", "r", stdin);
        (void)ignored;
    }
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

}  // namespace print_core::platform
