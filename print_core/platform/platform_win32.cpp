// The Win32 side of the platform layer. The rest of the tool speaks UTF-8; every call
// here converts to UTF-16 on the way in and back to UTF-8 on the way out.
#include "platform.h"
#include "utf16.h"

// clang-format off
#include <windows.h>
#include <process.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "../cmdline.h"

namespace print_core::platform {
namespace {

constexpr int _max_int = 0x7fffffff;

// The system's message for an error code, with the code itself for support calls.
std::string _error_text(DWORD code) {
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

std::string _last_error_text() { return _error_text(GetLastError()); }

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

// ---- program lookup -------------------------------------------------------------------

bool _is_file(const std::wstring& path) {
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool _is_absolute(std::wstring_view dir) {
    if (dir.size() >= 3 && dir[1] == L':' && (dir[2] == L'\\' || dir[2] == L'/')) return true;
    return dir.size() >= 2 && (dir[0] == L'\\' || dir[0] == L'/') && dir[0] == dir[1];
}

std::wstring _system_root() {
    if (auto root = get_env("SystemRoot"); root && !root->empty()) return to_wide(*root);
    wchar_t buf[MAX_PATH + 1];
    const UINT n = GetSystemWindowsDirectoryW(buf, MAX_PATH + 1);
    return n > 0 && n <= MAX_PATH ? std::wstring(buf, n) : std::wstring(L"C:\\Windows");
}

// A bare program name is looked for in %SystemRoot%\System32 and then in the absolute
// folders of PATH, with ".exe" added when it has no extension, as CreateProcessW would.
// The program's own folder and the working folder are deliberately not searched: an
// elevated tool started from a Downloads folder must never run a ping.exe lying beside it.
std::wstring _find_program(const std::wstring& name) {
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
    const std::wstring file = name.find(L'.') == std::wstring::npos ? name + L".exe" : name;
    std::wstring root = _system_root();
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    if (_is_file(root + L"System32\\" + file)) return root + L"System32\\" + file;
    const std::wstring path = to_wide(get_env("PATH").value_or(""));
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L';', start), path.size());
        std::wstring dir = path.substr(start, end - start);
        start = end + 1;
        dir.erase(std::remove(dir.begin(), dir.end(), L'"'), dir.end());
        if (!_is_absolute(dir)) continue;
        if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
        if (_is_file(dir + file)) return dir + file;
    }
    return {};
}

// ---- pipes ----------------------------------------------------------------------------

struct Pipe {
    Handle read;   // ours: overlapped, not inheritable
    Handle write;  // the child's: synchronous, inheritable
};

// Anonymous pipes cannot be read overlapped, so each pipe is a uniquely named one. The
// first-instance flag makes creation fail rather than join a pipe someone else made.
bool _make_pipe(Pipe& pipe) {
    static std::atomic<unsigned long> serial{0};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::wstring name = L"\\\\.\\pipe\\corvelin-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(serial.fetch_add(1)) + L"-" +
                                  std::to_wstring(GetTickCount64());
        pipe.read = Handle(CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0,
            nullptr));
        if (!pipe.read) {
            if (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_PIPE_BUSY) continue;
            return false;
        }
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        pipe.write = Handle(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inherit,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(pipe.write);
    }
    return false;
}

// Collects one pipe's bytes with overlapped reads, keeping one read in flight.
class Reader {
public:
    Reader(HANDLE pipe, HANDLE event) : pipe_(pipe), event_(event), buf_(65536) {}
    ~Reader() { cancel(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool pending() const { return pending_; }
    HANDLE event() const { return event_; }
    std::string& data() { return data_; }

    // Issues reads until one stays under way or the pipe has ended.
    void pump() {
        while (!done_) {
            if (!pending_) issue();
            if (done_ || !collect(false)) return;
        }
    }

    // After the child has ended: take what it left in the pipe, then stop. Whatever it
    // wrote is in the pipe by now; a write end still open elsewhere (a grandchild that
    // inherited it) must not keep the caller waiting.
    void drain() {
        if (pending_ && !collect(false)) {
            CancelIoEx(pipe_, &ov_);
            collect(true);
        }
        while (!done_) {
            DWORD avail = 0;
            if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &avail, nullptr)) return;
            if (avail == 0) return;
            issue();
            if (pending_) collect(true);
        }
    }

    // Ends a read under way; the buffer and the OVERLAPPED must outlive it.
    void cancel() {
        if (!pending_) return;
        CancelIoEx(pipe_, &ov_);
        collect(true);
    }

private:
    void issue() {
        ov_ = OVERLAPPED{};
        ov_.hEvent = event_;
        if (ReadFile(pipe_, buf_.data(), static_cast<DWORD>(buf_.size()), nullptr, &ov_) ||
            GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;
        } else {
            done_ = true;  // ERROR_BROKEN_PIPE: every write end is closed
        }
    }

    // Takes the result of the read under way; false while it is still running.
    bool collect(bool wait) {
        DWORD n = 0;
        if (GetOverlappedResult(pipe_, &ov_, &n, wait ? TRUE : FALSE)) {
            pending_ = false;
            data_.append(buf_.data(), n);
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE) return false;
        pending_ = false;
        if (error != ERROR_OPERATION_ABORTED) done_ = true;
        return true;
    }

    HANDLE pipe_;
    HANDLE event_;
    OVERLAPPED ov_{};
    std::vector<char> buf_;
    std::string data_;
    bool pending_ = false;
    bool done_ = false;
};

// Inheritance limited to the given handles, so a child started by another thread at the
// same moment never receives this child's pipe ends (and keeps them open).
class HandleList {
public:
    explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T bytes = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
        storage_.resize(bytes);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &bytes)) return;
        list_ = list;
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    ~HandleList() {
        if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
    }
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

ProcessOutcome _not_started(std::string error) {
    ProcessOutcome outcome;
    outcome.error = std::move(error);
    return outcome;
}

// After TerminateProcess the handle is only closed once the process is really gone; the
// bound keeps a process stuck in a driver from holding the calling thread for ever.
constexpr DWORD _kill_wait_ms = 10000;

}  // namespace

ProcessOutcome run_process(const std::vector<std::string>& args, int timeout_seconds) {
    if (args.empty() || args[0].empty()) return _not_started(_error_text(ERROR_INVALID_PARAMETER));
    const std::wstring program = _find_program(to_wide(args[0]));
    if (program.empty()) return _not_started(_error_text(ERROR_FILE_NOT_FOUND));

    Pipe out, err;
    if (!_make_pipe(out) || !_make_pipe(err)) return _not_started(_last_error_text());
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    Handle out_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle err_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!nul || !out_event || !err_event) return _not_started(_last_error_text());

    HandleList inherited({nul.get(), out.write.get(), err.write.get()});
    if (inherited.get() == nullptr) return _not_started(_last_error_text());

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul.get();
    si.StartupInfo.hStdOutput = out.write.get();
    si.StartupInfo.hStdError = err.write.get();
    si.lpAttributeList = inherited.get();

    std::wstring command_line = to_wide(join_command_line(args));
    PROCESS_INFORMATION pi{};
    const BOOL created =
        CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
                       nullptr, &si.StartupInfo, &pi);
    const DWORD create_error = GetLastError();
    // Our copies of the child's ends go at once: the pipes end when the child's do.
    out.write.reset();
    err.write.reset();
    nul.reset();
    if (!created) return _not_started(_error_text(create_error));
    Handle process(pi.hProcess);
    CloseHandle(pi.hThread);

    Reader out_reader(out.read.get(), out_event.get());
    Reader err_reader(err.read.get(), err_event.get());
    out_reader.pump();
    err_reader.pump();

    ProcessOutcome outcome;
    outcome.started = true;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::max(timeout_seconds, 0));
    bool exited = false;
    for (;;) {
        HANDLE waits[3] = {process.get(), nullptr, nullptr};
        Reader* readers[3] = {nullptr, nullptr, nullptr};
        DWORD count = 1;
        for (Reader* r : {&out_reader, &err_reader}) {
            if (!r->pending()) continue;
            readers[count] = r;
            waits[count++] = r->event();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const DWORD ms = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 0x7fffffff));
        const DWORD w = WaitForMultipleObjects(count, waits, FALSE, ms);
        if (w == WAIT_OBJECT_0) {
            exited = true;
            break;
        }
        if (w > WAIT_OBJECT_0 && w < WAIT_OBJECT_0 + count) {
            readers[w - WAIT_OBJECT_0]->pump();
            continue;
        }
        if (w != WAIT_TIMEOUT) outcome.error = _last_error_text();
        break;
    }

    if (!exited) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), _kill_wait_ms);
        out_reader.cancel();
        err_reader.cancel();
        if (!outcome.error.empty())
            outcome.started = false;
        else
            outcome.timed_out = true;
        return outcome;
    }

    out_reader.drain();
    err_reader.drain();
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    outcome.exit_code = static_cast<int>(code);
    outcome.out = std::move(out_reader.data());
    outcome.err = std::move(err_reader.data());
    return outcome;
}

// ---- console text ---------------------------------------------------------------------

unsigned oem_codepage() {
    const UINT cp = GetOEMCP();
    return cp != 0 ? cp : GetACP();
}

namespace {

// One character's bytes, or U+FFFD when the code page has no character for them.
void _decode_piecewise(UINT cp, std::string_view bytes, std::wstring& out) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const bool lead = IsDBCSLeadByteEx(cp, static_cast<BYTE>(bytes[i])) != FALSE;
        const int len = lead && i + 1 < bytes.size() ? 2 : 1;
        wchar_t w[2];
        const int n =
            lead && len == 1 ? 0 : MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data() + i, len, w, 2);
        if (n > 0) {
            out.append(w, static_cast<std::size_t>(n));
            i += static_cast<std::size_t>(len);
        } else {
            // A bad pair costs only its first byte: the second may start the next character.
            out.push_back(L'\uFFFD');
            i += 1;
        }
    }
}

}  // namespace

std::string decode_console(const std::string& bytes) {
    if (bytes.empty()) return {};
    const UINT cp = oem_codepage();
    const int len = static_cast<int>(std::min<std::size_t>(bytes.size(), _max_int));
    // UTF-8 already turns bad sequences into U+FFFD without the strict flag.
    const DWORD flags = cp == CP_UTF8 ? 0 : MB_ERR_INVALID_CHARS;
    const int n = MultiByteToWideChar(cp, flags, bytes.data(), len, nullptr, 0);
    std::wstring wide;
    if (n > 0) {
        wide.resize(static_cast<std::size_t>(n));
        MultiByteToWideChar(cp, flags, bytes.data(), len, wide.data(), n);
    } else {
        _decode_piecewise(cp, bytes, wide);
    }
    return to_utf8(wide);
}

// ---- rights and the shell -------------------------------------------------------------

bool is_admin() { return IsUserAnAdmin() != FALSE; }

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

std::optional<std::string> shell_open(const std::string& target) {
    const INT_PTR result = _shell_execute(L"open", target, "", "");
    if (result > 32) return std::nullopt;
    return _error_text(_shell_error(result));
}

// ---- registry and environment ---------------------------------------------------------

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

// ---- files ----------------------------------------------------------------------------

std::optional<std::string> write_file_atomic(const std::string& path, const std::string& tmp_path,
                                             const std::string& data) {
    const std::wstring wpath = to_wide(path);
    const std::wstring wtmp = to_wide(tmp_path);
    {
        Handle file(CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return _last_error_text();
        std::size_t done = 0;
        while (done < data.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1 << 20));
            DWORD written = 0;
            if (!WriteFile(file.get(), data.data() + done, chunk, &written, nullptr))
                return _last_error_text();
            done += written;
        }
        // On the disk before the rename, so the name never points at a file still in a cache.
        if (!FlushFileBuffers(file.get())) return _last_error_text();
    }
    if (!MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return _last_error_text();
    }
    return std::nullopt;
}

std::optional<std::string> write_admin_record(const std::string& path, const std::string& tmp_path,
                                              const std::string& data) {
    // https://learn.microsoft.com/en-us/windows/win32/secauthz/security-descriptor-string-format
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;AU)",
                                                              SDDL_REVISION_1, &sd, nullptr))
        return _last_error_text();
    const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> free_sd(sd, LocalFree);
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), sd, FALSE};
    const std::wstring wpath = to_wide(path);
    const std::wstring wtmp = to_wide(tmp_path);
    // A new file gets the descriptor; an existing one would keep its own (CreateFileW ignores
    // the attributes then), so whatever stands at the temporary name goes first.
    DeleteFileW(wtmp.c_str());
    {
        Handle file(CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return _last_error_text();
        DWORD written = 0;
        if (!WriteFile(file.get(), data.data(), static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20)),
                       &written, nullptr))
            return _last_error_text();
        if (!FlushFileBuffers(file.get())) return _last_error_text();
    }
    // A rename on the same volume keeps the file's own descriptor.
    if (!MoveFileExW(wtmp.c_str(), wpath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return _last_error_text();
    return std::nullopt;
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

std::string executable_path() {
    std::wstring buf(MAX_PATH, L'\0');
    while (buf.size() <= 65536) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return to_utf8(buf);
        }
        buf.resize(buf.size() * 2);  // truncated: the path is longer than the buffer
    }
    return {};
}

namespace {

unsigned __stdcall _detached_main(void* raw) noexcept {
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(raw));
    (*work)();
    return 0;
}

}  // namespace

void run_detached(std::function<void()> work) {
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    const std::uintptr_t thread = _beginthreadex(nullptr, 0, _detached_main, owned.get(), 0, nullptr);
    if (thread == 0) throw std::system_error(errno, std::generic_category(), "_beginthreadex");
    owned.release();  // the thread owns it now
    CloseHandle(reinterpret_cast<HANDLE>(thread));
}

}  // namespace print_core::platform
