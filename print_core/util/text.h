// Small text helpers shared by the whole core. All text is UTF-8 in std::string;
// "characters" always means Unicode code points, never bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace print_core {

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD.
std::string utf8_sanitize(std::string_view bytes);

// Decodes UTF-8 into code points (invalid bytes become U+FFFD) and back.
std::u32string utf8_to_u32(std::string_view s);
std::string u32_to_utf8(std::u32string_view s);
std::size_t char_count(std::string_view s);

// The first / last n characters of s.
std::string first_chars(std::string_view s, std::size_t n);
std::string last_chars(std::string_view s, std::size_t n);

// White space removed at both ends (ASCII blanks, tabs, CR, LF, VT, FF).
std::string trim(std::string_view s);

// The last n characters of the trimmed text: the tail that failure messages show.
std::string tail(std::string_view s, std::size_t n);

// Case changes of ASCII letters only; everything else is kept.
std::string ascii_upper(std::string_view s);
std::string ascii_lower(std::string_view s);

bool starts_with(std::string_view s, std::string_view prefix);
bool contains(std::string_view s, std::string_view part);

std::string join(const std::vector<std::string>& parts, std::string_view sep);

// Byte counts for people: "512 B", "2.0 KB", "3.0 MB", ...
std::string fmt_bytes(double n);

// Splits at "\n", dropping one "\r" before each break (Windows PowerShell ends lines with CRLF).
std::vector<std::string> split_lines(std::string_view s);

// Every line break ("\r\n" or "\n") replaced by one blank.
std::string one_line(std::string_view s);

// Paths from and to UTF-8 text, the same on every system.
std::filesystem::path u8path(std::string_view s);
std::string path_u8(const std::filesystem::path& p);

}  // namespace print_core
