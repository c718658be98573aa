// Helpers shared by the Win32 platform tests (run under Wine in the cross build).
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "print_core/platform/env.h"
#include "print_core/platform/process.h"
#include "print_core/util/text.h"

namespace wintest {

// Wine, as opposed to real Windows: there every program runs as an administrator and the
// "runas" verb starts without a prompt.
inline bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The helper program built beside the test executables.
inline std::string child_exe() {
    using print_core::path_u8;
    using print_core::u8path;
    return path_u8(u8path(print_core::platform::executable_path()).parent_path() / "win_child.exe");
}

inline std::vector<std::string> split_nul(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\0') continue;
        parts.push_back(s.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits for a file another process writes in one step; nullopt after `limit`.
inline std::optional<std::string> wait_for_file(const std::filesystem::path& p, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(p)) return read_file(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// A fresh folder under the temporary folder, removed with its contents at the end.
class TempDir {
public:
    explicit TempDir(const std::string& tag) {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                print_core::u8path("corvelin-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                                   std::to_string(++serial));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // A child that worked in the folder may hold it a moment after it has ended (Wine lets
    // go of a process's working folder late; on Windows a virus scanner may hold a file).
    ~TempDir() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
            if (!ec) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str(const std::string& name = "") const {
        return print_core::path_u8(name.empty() ? path_ : path_ / print_core::u8path(name));
    }

private:
    std::filesystem::path path_;
};

// Restores an environment variable as it was.
class EnvGuard {
public:
    explicit EnvGuard(std::string name)
        : name_(std::move(name)), saved_(print_core::platform::get_env(name_)) {}
    ~EnvGuard() {
        if (saved_)
            print_core::platform::set_env(name_, *saved_);
        else
            print_core::platform::unset_env(name_);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace wintest
