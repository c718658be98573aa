// A zip archive of stored (uncompressed) members, for the field report: every unzip tool
// and Windows Explorer read it, and a few text files need no compression.
// Format: PKWARE's APPNOTE.TXT (local headers, central directory, end record); names are
// UTF-8 (general purpose flag bit 11). Not for members of 4 GiB or more (no Zip64).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace print_core {

struct ZipMember {
    std::string name;  // "folder/file.txt", forward slashes
    std::string data;
};

// The CRC-32 that zip uses (polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view data);

// The whole archive, every member dated `when` (local time of this PC, as zip keeps it).
std::string zip_store(const std::vector<ZipMember>& members, std::chrono::system_clock::time_point when);

}  // namespace print_core
