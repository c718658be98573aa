// Byte counts for people. std::to_chars rounds the exact binary value, so an exact half goes
// to the even digit on every platform, unlike some C run-times' printf.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "diagnosis.h"

namespace print_core {

std::string fmt_bytes(double n) {
    static constexpr std::array<const char*, 4> UNITS = {"B", "KB", "MB", "GB"};
    if (!std::isfinite(n) || n < 0) n = 0;  // not a byte count; also keeps the cast below defined
    std::size_t unit = 0;
    while (n >= 1024 && unit + 1 < UNITS.size()) {
        n /= 1024;
        ++unit;
    }
    if (unit == 0) return std::to_string(static_cast<std::int64_t>(n)) + " B";
    std::array<char, 512> buf{};  // room for the largest double in GB
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), n, std::chars_format::fixed, 1);
    if (ec != std::errc()) return "0 B";
    return std::string(buf.data(), end) + " " + UNITS[unit];
}

}  // namespace print_core
