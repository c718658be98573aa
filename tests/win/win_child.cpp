// A console program for the Win32 platform tests: it plays the child process in the ways
// the tests need. Built with -municode, so wmain's argv comes from the C run-time's own
// parser, which the quoting tests compare with CommandLineToArgvW.
//
//   win_child both OUT ERR        writes OUT to stdout and ERR to stderr
//   win_child flood N             writes N bytes to each stream, alternating 4 KiB blocks
//   win_child exit N              ends with exit code N
//   win_child sleep MS [PIDFILE]  writes its process id to PIDFILE, then sleeps
//   win_child argv                prints both parses of its own arguments (see below)
//   win_child env NAME            prints the variable's value, or "<unset>"
//   win_child handle H            signals the event H, if this process has it
//   win_child grandchild MS       starts "sleep MS" holding this process's pipes, prints
//                                 its process id and ends at once
//   win_child hex HEX             writes the bytes given in hexadecimal to stdout
//   powershell.exe ARGS...        (a copy under that name) stands in for PowerShell: prints
//                                 the run-time's parse of ARGS, writes "ps-error" to
//                                 stderr and ends with exit code 3
//   win_child record FILE ARGS... writes its process id, working folder
//                                 and ARGS to FILE (for the
//                                 shell-started tests)
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose types it uses

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

void write_all(DWORD which, const std::string& data) {
    HANDLE h = GetStdHandle(which);
    std::size_t done = 0;
    while (done < data.size()) {
        DWORD n = 0;
        if (!WriteFile(h, data.data() + done, static_cast<DWORD>(data.size() - done), &n, nullptr)) return;
        done += n;
    }
}

void out(const std::string& s) { write_all(STD_OUTPUT_HANDLE, s); }

// Each argument followed by a NUL, a section per parser, the sections split by "\x01\n".
std::string args_record(const std::vector<std::wstring>& args) {
    std::string s;
    for (const auto& a : args) s += narrow(a) + '\0';
    return s;
}

int flood(long n) {
    const std::string block(4096, 'o');
    const std::string eblock(4096, 'e');
    for (long done = 0; done < n; done += 4096) {
        const auto len = static_cast<std::size_t>(std::min<long>(4096, n - done));
        write_all(STD_OUTPUT_HANDLE, block.substr(0, len));
        write_all(STD_ERROR_HANDLE, eblock.substr(0, len));
    }
    return 0;
}

int grandchild(const std::wstring& ms) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" sleep " + ms;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // Inherits every inheritable handle, our pipe ends included, as careless programs do.
    if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi)) {
        return 2;
    }
    out(std::to_string(pi.dwProcessId));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

int hex(const std::wstring& h) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
        bytes += static_cast<char>(std::wcstoul(h.substr(i, 2).c_str(), nullptr, 16));
    }
    out(bytes);
    return 0;
}

int record(const std::wstring& file, const std::vector<std::wstring>& args) {
    const std::wstring tmp = file + L".part";
    HANDLE f = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 2;
    wchar_t cwd[MAX_PATH];
    const DWORD len = GetCurrentDirectoryW(MAX_PATH, cwd);
    std::vector<std::wstring> entries{std::to_wstring(GetCurrentProcessId()), std::wstring(cwd, len)};
    entries.insert(entries.end(), args.begin(), args.end());
    const std::string data = args_record(entries);
    DWORD n = 0;
    WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
    CloseHandle(f);
    // Appears whole or not at all, so the waiting test never reads half a file.
    return MoveFileExW(tmp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}

bool started_as_powershell() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring path(self, n);
    const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    return CompareStringOrdinal(name.c_str(), -1, L"powershell.exe", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (started_as_powershell()) {
        out(args_record(std::vector<std::wstring>(argv + 1, argv + argc)));
        write_all(STD_ERROR_HANDLE, "ps-error");
        return 3;
    }
    if (argc < 2) return 0;
    const std::wstring mode = argv[1];
    const std::wstring a2 = argc > 2 ? argv[2] : L"";
    if (mode == L"both" && argc == 4) {
        write_all(STD_OUTPUT_HANDLE, narrow(argv[2]));
        write_all(STD_ERROR_HANDLE, narrow(argv[3]));
        return 0;
    }
    if (mode == L"flood") return flood(std::wcstol(a2.c_str(), nullptr, 10));
    if (mode == L"exit") return static_cast<int>(std::wcstol(a2.c_str(), nullptr, 10));
    if (mode == L"sleep") {
        if (argc > 3) {
            const std::wstring pidfile = argv[3];
            const std::string pid = std::to_string(GetCurrentProcessId());
            HANDLE f = CreateFileW(pidfile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD n = 0;
            WriteFile(f, pid.data(), static_cast<DWORD>(pid.size()), &n, nullptr);
            CloseHandle(f);
        }
        Sleep(static_cast<DWORD>(std::wcstoul(a2.c_str(), nullptr, 10)));
        return 0;
    }
    if (mode == L"argv") {
        int n = 0;
        LPWSTR* parsed = CommandLineToArgvW(GetCommandLineW(), &n);
        std::vector<std::wstring> shell(parsed + 2, parsed + n);
        LocalFree(parsed);
        std::vector<std::wstring> crt(argv + 2, argv + argc);
        out(args_record(shell) + "\x01\n" + args_record(crt));
        return 0;
    }
    if (mode == L"env") {
        static wchar_t buf[32768];
        SetLastError(0);
        const DWORD n = GetEnvironmentVariableW(a2.c_str(), buf, 32768);
        const bool unset = n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
        out(unset ? "<unset>" : narrow(std::wstring(buf, n)));
        return 0;
    }
    if (mode == L"handle") {
        // Whatever this value names here, only the parent's event, if it was inherited,
        // lets the parent see the signal.
        SetEvent(
            reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(a2.c_str(), nullptr, 10))));
        return 0;
    }
    if (mode == L"grandchild") return grandchild(a2);
    if (mode == L"hex") return hex(a2);
    if (mode == L"record" && argc > 2) return record(a2, std::vector<std::wstring>(argv + 3, argv + argc));
    return 64;
}
