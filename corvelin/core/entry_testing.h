// What the tests of entry.h reach besides it: the date in the window's title, worked out
// from a file of the test's own.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "corvelin/core/entry.h"

namespace corvelin {

// The program file's modification time; none when it cannot be read.
std::optional<std::chrono::system_clock::time_point> _mtime(const std::filesystem::path& file);
std::optional<std::chrono::system_clock::time_point> _mtime();

// "\u3000更新:Y-M-D" of the file's local modification date, or "" when it cannot be read.
std::string _build_suffix(const std::filesystem::path& file);
std::string _build_suffix();

}  // namespace corvelin
