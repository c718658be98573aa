// Windows side of os.h (the winsim build that stands in for powershell.exe under Wine).
#include "os.h"

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "print_core/platform/utf16.h"

namespace winsim::os {

namespace {

// Reads the calling thread's last error, so it must run before another Windows call replaces that
// value.
std::system_error _win_error(const std::string& what) {
    return std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

std::atomic<bool> _stop{false};

// Windows runs this on a thread of its own, hence the atomic flag. Returning TRUE marks the event
// as handled, so Ctrl+C does not reach the default handler, which would end the process.
BOOL WINAPI on_console_event(DWORD) {
    _stop = true;
    return TRUE;
}

struct WinsockStartup {
    WinsockStartup() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockStartup() { ::WSACleanup(); }
};

// The local static starts Winsock on the first call and cleans up at program exit; later calls do
// nothing. It has to run before the first socket call.
void _winsock() { static WinsockStartup once; }

}  // namespace

FileLock::FileLock(const std::filesystem::path& path) {
    // Both share flags are needed: without them a second process could not even open the file to
    // wait for the lock.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw _win_error("cannot open lock file " + path.string());
    // The zeroed OVERLAPPED sets the offset, so the lock covers one byte at position 0. Windows
    // allows a lock past the end of a file, so an empty file will do. Without a fail-immediately
    // flag, LockFileEx waits for its turn.
    OVERLAPPED ov{};
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &ov)) {
        // The exception is built before CloseHandle, which may change the last error.
        auto e = _win_error("cannot lock " + path.string());
        ::CloseHandle(h);
        throw e;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

FileLock::~FileLock() {
    // -1 is INVALID_HANDLE_VALUE as an integer, so there is nothing to unlock or close.
    if (handle_ == -1) return;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED ov{};
    ::UnlockFileEx(h, 0, 1, 0, &ov);
    ::CloseHandle(h);
}

void replace_file(const std::filesystem::path& tmp, const std::filesystem::path& dst) {
    // A reader that looks without the lock (ping) may hold the old file open for a moment,
    // and Windows refuses to replace an open file: try again briefly before giving up.
    constexpr int TRIES = 100;
    for (int i = 0;; ++i) {
        if (::MoveFileExW(tmp.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
        DWORD err = ::GetLastError();
        // Only the two errors that an open file causes are tried again; others throw at once. With
        // 100 tries and 10 ms between them, the sleeps add up to about a second.
        if (i + 1 >= TRIES || (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION))
            throw _win_error("cannot replace " + dst.string());
        ::Sleep(10);
    }
}

std::string program_file_name(const std::string& base) { return base + ".exe"; }

void place_program(const std::filesystem::path& target, const std::filesystem::path& link) {
    // This is a copy, not a link: a later change to target does not reach it until place_program
    // runs again.
    std::filesystem::copy_file(target, link, std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> utf8_args(int argc, char** argv) {
    int n = 0;
    // The narrow argv is in the ANSI code page and can lose characters, so the arguments are split
    // again from the wide command line. argv serves only if that split fails.
    LPWSTR* w = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!w) return {argv, argv + argc};
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(print_core::platform::to_utf8(w[i]));
    ::LocalFree(w);
    return out;
}

std::optional<std::string> get_env(const std::string& name) {
    std::wstring wname = print_core::platform::to_wide(name);
    // With no buffer, the call returns the size including the closing null, so an empty variable
    // gives 1 and only a failed lookup gives 0. The second call returns the length without the
    // null: for "abc", first 4, then 3.
    DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring buf(n, L'\0');
    n = ::GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
    return print_core::platform::to_utf8(std::wstring_view(buf.data(), n));
}

std::filesystem::path self_exe() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) throw _win_error("GetModuleFileNameW");
        // A path that does not fit is cut and n equals the buffer size, so only a smaller n proves
        // that the path is whole. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

// In text mode the C runtime writes each \n as \r\n, which would turn the CRLF line ends already
// in the output into \r\r\n.
void binary_stdio() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

struct Listener {
    SOCKET s = INVALID_SOCKET;
    ~Listener() {
        if (s != INVALID_SOCKET) ::closesocket(s);
    }
};

ListenerPtr listen_tcp(const std::string& address, int port, std::string& error) {
    _winsock();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<u_short>(port));
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        error = "not an IPv4 address";
        return nullptr;
    }
    auto l = std::make_shared<Listener>();
    l->s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (l->s == INVALID_SOCKET) {
        error = "socket() failed: " + std::to_string(::WSAGetLastError());
        return nullptr;
    }
    // accept_pending calls accept until it fails, which needs a socket that does not block on an
    // empty queue.
    u_long nonblocking = 1;
    ::ioctlsocket(l->s, FIONBIO, &nonblocking);
    if (::bind(l->s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(l->s, 16) != 0) {
        error = "bind/listen failed: " + std::to_string(::WSAGetLastError());
        return nullptr;
    }
    return l;
}

std::vector<int> accept_pending(const std::vector<ListenerPtr>& listeners, int timeout_ms) {
    std::vector<int> taken(listeners.size(), 0);
    // Winsock's select fails at once when it is given no sockets, so the time-out is slept here
    // instead; a caller's loop would otherwise spin.
    if (listeners.empty()) {
        ::Sleep(static_cast<DWORD>(timeout_ms));
        return taken;
    }
    fd_set set;
    FD_ZERO(&set);
    for (const auto& l : listeners) FD_SET(l->s, &set);
    // Splits the time into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    if (::select(0, &set, nullptr, nullptr, &tv) <= 0) return taken;
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        // select has cut the set down to the sockets that are ready.
        if (!FD_ISSET(listeners[i]->s, &set)) continue;
        for (;;) {
            SOCKET c = ::accept(listeners[i]->s, nullptr, nullptr);
            if (c == INVALID_SOCKET) break;
            ::closesocket(c);
            ++taken[i];
        }
    }
    return taken;
}

void install_stop_handler() { ::SetConsoleCtrlHandler(on_console_event, TRUE); }

bool stop_requested() { return _stop; }

}  // namespace winsim::os
