// Child processes, threads and the program's own file and arguments on Windows.
#include "process.h"

// clang-format off
#include <windows.h>
#include <process.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "env.h"
#include "print_core/util/cmdline.h"
#include "utf16.h"
#include "win32_common.h"

namespace print_core::platform {
namespace {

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

std::vector<std::string> utf8_args(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(to_utf8(wide[i]));
    LocalFree(wide);
    return args;
}

}  // namespace print_core::platform
