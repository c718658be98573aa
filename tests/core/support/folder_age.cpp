/*
 * Moves a folder's last-write time back by a given age, through a Win32 handle on Windows and
 * through std::filesystem elsewhere.
 */
#include "folder_age.h"

#ifdef _WIN32
#include <windows.h>

#include <system_error>

void make_folder_older(const std::filesystem::path& folder, std::chrono::hours age) {
    HANDLE h = CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::system_error(int(GetLastError()), std::system_category(), "open folder");
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts steps of 100 ns, ten million to the second: 2 hours are 7200 s, or
    // 72,000,000,000 steps.
    t.QuadPart -= static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::seconds>(age).count()) * 10'000'000ULL;
    FILETIME then{t.LowPart, t.HighPart};
    BOOL ok = SetFileTime(h, nullptr, nullptr, &then);
    // Read before CloseHandle, which may overwrite the last error.
    DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) throw std::system_error(int(err), std::system_category(), "set folder time");
}

#else

void make_folder_older(const std::filesystem::path& folder, std::chrono::hours age) {
    std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - age);
}

#endif
