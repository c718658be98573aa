// The session around the process on Windows: arguments, display, console, users.
#include "platform.h"
#include "utf16.h"

#include <io.h>

#include <cstdio>

// clang-format off
#include <windows.h>  // first: shellapi.h builds on its types
#include <shellapi.h>
#include <wtsapi32.h>
// clang-format on

#include <vector>

namespace print_core::platform {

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

// "DOMAIN\name" of an account's SID; "" when it cannot be looked up.
std::string _account(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD name_len = 256, domain_len = 256;
    SID_NAME_USE use{};
    if (!LookupAccountSidW(nullptr, sid, name, &name_len, domain, &domain_len, &use)) return {};
    return domain_len ? to_utf8(domain) + "\\" + to_utf8(name) : to_utf8(name);
}

// One text of a session's information; "" when it cannot be read.
std::string _session_info(WTS_INFO_CLASS what, DWORD session = WTS_CURRENT_SESSION) {
    LPWSTR value = nullptr;
    DWORD bytes = 0;
    std::string text;
    if (WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, what, &value, &bytes) && value)
        text = to_utf8(value);
    if (value) WTSFreeMemory(value);
    return text;
}

}  // namespace

std::string computer_name() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? to_utf8(name) : std::string();
}

std::string process_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buf(size);
    std::string user;
    if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size))
        user = _account(reinterpret_cast<const TOKEN_USER*>(buf.data())->User.Sid);
    CloseHandle(token);
    return user;
}

namespace {

std::string _session_account(DWORD session) {
    const std::string name = _session_info(WTSUserName, session);
    if (name.empty()) return {};
    const std::string domain = _session_info(WTSDomainName, session);
    return domain.empty() ? name : domain + "\\" + name;
}

}  // namespace

std::string session_user() {
    const std::string mine = _session_account(WTS_CURRENT_SESSION);
    if (!mine.empty()) return mine;
    // A service's session (SYSTEM under a fleet tool) has no user: the person is the one
    // at the physical console, if anyone is logged on there.
    // https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-wtsgetactiveconsolesessionid
    const DWORD console = WTSGetActiveConsoleSessionId();
    if (console == 0xFFFFFFFF) return {};
    return _session_account(console);
}

std::vector<std::string> utf8_args(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(to_utf8(wide[i]));
    LocalFree(wide);
    return args;
}

bool has_display() { return true; }

void prepare_gui_toolkit() {
    const std::optional<std::string> chosen = get_env("QT_QPA_PLATFORM");
    if (!chosen || chosen->empty()) set_env("QT_QPA_PLATFORM", "windows:fontengine=freetype");
}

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
