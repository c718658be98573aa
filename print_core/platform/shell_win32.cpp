// The Windows shell: elevation and shell targets.
#include "shell.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
// clang-format on

#include <string>

#include "utf16.h"
#include "win32_common.h"

namespace print_core::platform {

namespace {

// ShellExecuteW may hand the target to shell extensions, which want COM on the calling
// thread; these calls come from worker threads as well as from the main one.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT hr_;
};

INT_PTR _shell_execute(const wchar_t* verb, const std::string& file, const std::string& params,
                       const std::string& workdir) {
    ComScope com;
    const std::wstring wfile = to_wide(file);
    const std::wstring wparams = to_wide(params);
    const std::wstring wdir = to_wide(workdir);
    HINSTANCE result =
        ShellExecuteW(nullptr, verb, wfile.c_str(), wparams.empty() ? nullptr : wparams.c_str(),
                      wdir.empty() ? nullptr : wdir.c_str(), SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result);
}

// ShellExecuteW answers 32 or less on failure: either a Win32 error code (0, 2, 3, 5, 8,
// 11) or one of its own SE_ERR_ codes, told here by the Win32 error it stands for.
DWORD _shell_error(INT_PTR code) {
    switch (code) {
        case 0:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SE_ERR_SHARE:
            return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC:
            return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND:
            return ERROR_DLL_NOT_FOUND;
        default:
            return static_cast<DWORD>(code);
    }
}

}  // namespace

bool shell_runas(const std::string& file, const std::string& params, const std::string& workdir) {
    return _shell_execute(L"runas", file, params, workdir) > 32;
}

Outcome shell_open(const std::string& target) {
    const INT_PTR result = _shell_execute(L"open", target, "", "");
    if (result > 32) return Outcome::done();
    return Outcome::failed("", _error_text(_shell_error(result)));
}

}  // namespace print_core::platform
