// Files a crash or another account cannot spoil, and lock files, on Windows.
#include "files.h"

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "session.h"
#include "utf16.h"
#include "win32_common.h"

namespace print_core::platform {

Outcome write_file_atomic(const std::string& path, const std::string& tmp_path, const std::string& data) {
    const std::wstring wpath = to_wide(path);
    const std::wstring wtmp = to_wide(tmp_path);
    {
        Handle file(CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return Outcome::failed("", _last_error_text());
        std::size_t done = 0;
        while (done < data.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1 << 20));
            DWORD written = 0;
            if (!WriteFile(file.get(), data.data() + done, chunk, &written, nullptr))
                return Outcome::failed("", _last_error_text());
            done += written;
        }
        // On the disk before the rename, so the name never points at a file still in a cache.
        if (!FlushFileBuffers(file.get())) return Outcome::failed("", _last_error_text());
    }
    if (!MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Outcome::failed("", _last_error_text());
    }
    return Outcome::done();
}

Outcome write_admin_record(const std::string& path, const std::string& tmp_path, const std::string& data) {
    // https://learn.microsoft.com/en-us/windows/win32/secauthz/security-descriptor-string-format
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;AU)",
                                                              SDDL_REVISION_1, &sd, nullptr))
        return Outcome::failed("", _last_error_text());
    const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> free_sd(sd, LocalFree);
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), sd, FALSE};
    const std::wstring wpath = to_wide(path);
    const std::wstring wtmp = to_wide(tmp_path);
    // A new file gets the descriptor; an existing one would keep its own (CreateFileW ignores
    // the attributes then), so whatever stands at the temporary name goes first.
    DeleteFileW(wtmp.c_str());
    {
        Handle file(CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return Outcome::failed("", _last_error_text());
        DWORD written = 0;
        if (!WriteFile(file.get(), data.data(), static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20)),
                       &written, nullptr))
            return Outcome::failed("", _last_error_text());
        if (!FlushFileBuffers(file.get())) return Outcome::failed("", _last_error_text());
    }
    // A rename on the same volume keeps the file's own descriptor.
    if (!MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Outcome::failed("", _last_error_text());
    return Outcome::done();
}

namespace {

// The user SID of this process's token equals `sid`.
bool _is_own_sid(PSID sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    Handle hold(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return false;
    return EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, sid) != FALSE;
}

}  // namespace

bool owned_by_admin(const std::string& path) {
    // https://learn.microsoft.com/en-us/windows/win32/api/aclapi/nf-aclapi-getnamedsecurityinfow
    std::wstring wpath = to_wide(path);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(wpath.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &sd) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> free_sd(sd, LocalFree);
    if (!owner) return false;
    if (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid)) return true;
    return is_admin() && _is_own_sid(owner);
}

FileLock try_lock_file(const std::string& path, const std::string& holder) {
    // Readers may look at the holder's name; nobody else may write or hold it meanwhile.
    // https://learn.microsoft.com/en-us/windows/win32/fileio/creating-and-opening-files
    HANDLE h = CreateFileW(to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return {LockState::busy, nullptr, ""};
        return {LockState::failed, nullptr, _error_text(code)};
    }
    auto hold = std::shared_ptr<void>(h, [](void* handle) { CloseHandle(static_cast<HANDLE>(handle)); });
    // What a dead holder wrote goes first; a failure here only costs the name shown.
    DWORD written = 0;
    if (SetEndOfFile(h))
        (void)WriteFile(h, holder.data(), static_cast<DWORD>(std::min<std::size_t>(holder.size(), 1 << 16)), &written,
                        nullptr);
    (void)FlushFileBuffers(h);
    return {LockState::held, std::move(hold), ""};
}

}  // namespace print_core::platform
