/*
 * Builds the archive in one pass: each member's header, name and bytes go to the output while a
 * matching entry gathers in a second buffer, which is appended after the last member and closed by
 * the end record. Both kinds of header take their shared fields from _common, so they cannot
 * disagree.
 */
#include "zip_store.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace print_core {

namespace {

constexpr std::uint16_t VERSION_NEEDED = 20;  // 2.0: folders and stored members
constexpr std::uint16_t UTF8_NAMES = 1u << 11;

std::array<std::uint32_t, 256> _crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Works through the index bit by bit, lowest first: 128 shifts down to 1 in seven steps,
        // and the eighth makes it 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

void _u16(std::string& out, std::uint32_t v) {
    // Low byte first whatever the host's order, so 0x04034b50 is written as 50 4B 03 04.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void _u32(std::string& out, std::uint32_t v) {
    _u16(out, v & 0xFFFF);
    _u16(out, v >> 16);
}

// MS-DOS date and time, as zip headers carry them (two-second steps, from 1980).
struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = (1 << 5) | 1;  // 1980-01-01
};

DosTime _dos_time(std::chrono::system_clock::time_point when) {
    static std::mutex lock;  // std::localtime shares one buffer
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::lock_guard<std::mutex> hold(lock);
    const std::tm* tm = std::localtime(&t);
    // The year field counts from 1980, so an earlier or unconvertible time becomes the default
    // date.
    if (!tm || tm->tm_year < 80) return {};
    // 2024-03-05 14:07:09 packs to time 0x70E4 and date 0x5865; the odd second is lost.
    return {static_cast<std::uint16_t>((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec / 2)),
            static_cast<std::uint16_t>(((tm->tm_year - 80) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday)};
}

// The fields a local header and a central directory entry share, from "version needed" on.
void _common(std::string& out, const ZipMember& m, std::uint32_t crc, DosTime dos) {
    _u16(out, VERSION_NEEDED);
    _u16(out, UTF8_NAMES);
    _u16(out, 0);  // stored
    _u16(out, dos.time);
    _u16(out, dos.date);
    _u32(out, crc);
    _u32(out, static_cast<std::uint32_t>(m.data.size()));  // compressed size
    _u32(out, static_cast<std::uint32_t>(m.data.size()));
    _u16(out, static_cast<std::uint32_t>(m.name.size()));
    _u16(out, 0);  // extra field
}

}  // namespace

std::uint32_t crc32(std::string_view data) {
    static const std::array<std::uint32_t, 256> table = _crc_table();
    // Starting from all ones makes leading zero bytes count; empty data gives 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : data) c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string zip_store(const std::vector<ZipMember>& members, std::chrono::system_clock::time_point when) {
    const DosTime dos = _dos_time(when);
    std::string out, central;
    for (const ZipMember& m : members) {
        const std::uint32_t crc = crc32(m.data);
        // Taken before the header is appended, since the directory entry must point at the
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        _u32(out, 0x04034b50);  // local file header
        _common(out, m, crc, dos);
        out += m.name;
        out += m.data;

        _u32(central, 0x02014b50);  // central directory entry
        _u16(central, VERSION_NEEDED);  // made by: MS-DOS attributes, 2.0
        _common(central, m, crc, dos);
        _u16(central, 0);  // comment
        _u16(central, 0);  // disk number
        _u16(central, 0);  // internal attributes
        _u32(central, 0);  // external attributes
        _u32(central, offset);
        central += m.name;
    }
    // Must be read before the directory is appended.
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    _u32(out, 0x06054b50);  // end of central directory
    _u16(out, 0);
    _u16(out, 0);
    // Entries on this disk, then in total; equal in a single-disk archive.
    _u16(out, static_cast<std::uint32_t>(members.size()));
    _u16(out, static_cast<std::uint32_t>(members.size()));
    _u32(out, static_cast<std::uint32_t>(central.size()));
    _u32(out, central_offset);
    _u16(out, 0);  // comment
    return out;
}

}  // namespace print_core
