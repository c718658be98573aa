// The session around the process on Windows: rights, users, computer, display.
#include "session.h"

// clang-format off
#include <windows.h>  // first: the others build on its types
#include <shlobj.h>
#include <wtsapi32.h>
// clang-format on

#include <optional>
#include <string>
#include <vector>

#include "env.h"
#include "utf16.h"

namespace print_core::platform {

namespace {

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

bool is_admin() { return IsUserAnAdmin() != FALSE; }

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

bool has_display() { return true; }

void prepare_gui_toolkit() {
    const std::optional<std::string> chosen = get_env("QT_QPA_PLATFORM");
    if (!chosen || chosen->empty()) set_env("QT_QPA_PLATFORM", "windows:fontengine=freetype");
}

}  // namespace print_core::platform
