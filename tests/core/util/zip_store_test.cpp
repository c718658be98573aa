// The stored zip of the field report: the checksum zip uses, and the headers a reader
// relies on. Whole archives are read back by a standard reader in the field report's test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "print_core/util/zip_store.h"

namespace {

using print_core::ZipMember;

std::uint32_t _u32_at(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint16_t _u16_at(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

TEST(ZipStore, Crc32OfTheCheckValue) {
    EXPECT_EQ(print_core::crc32("123456789"), 0xCBF43926u);  // the CRC-32 catalogue's check value
    EXPECT_EQ(print_core::crc32(""), 0u);
}

TEST(ZipStore, EmptyArchiveIsTheEndRecordAlone) {
    const std::string zip = print_core::zip_store({}, std::chrono::system_clock::now());
    ASSERT_EQ(zip.size(), 22u);
    EXPECT_EQ(_u32_at(zip, 0), 0x06054b50u);
}

TEST(ZipStore, MembersAreStoredWithUtf8NamesAndFoundFromTheDirectory) {
    const std::vector<ZipMember> members = {{"README.txt", "說明"}, {"records/a.json", std::string(300, 'x')}};
    const std::string zip = print_core::zip_store(members, std::chrono::system_clock::now());
    // The end record points at the central directory, whose entries point at the local headers.
    const std::size_t end = zip.size() - 22;
    ASSERT_EQ(_u32_at(zip, end), 0x06054b50u);
    EXPECT_EQ(_u16_at(zip, end + 10), 2);
    std::size_t entry = _u32_at(zip, end + 16);
    for (const ZipMember& m : members) {
        ASSERT_EQ(_u32_at(zip, entry), 0x02014b50u) << m.name;
        EXPECT_EQ(_u16_at(zip, entry + 8) & (1u << 11), 1u << 11) << "UTF-8 names";
        EXPECT_EQ(_u16_at(zip, entry + 10), 0) << "stored";
        EXPECT_EQ(_u32_at(zip, entry + 16), print_core::crc32(m.data));
        EXPECT_EQ(_u32_at(zip, entry + 24), m.data.size());
        const std::uint16_t name_len = _u16_at(zip, entry + 28);
        EXPECT_EQ(zip.substr(entry + 46, name_len), m.name);
        const std::size_t local = _u32_at(zip, entry + 42);
        ASSERT_EQ(_u32_at(zip, local), 0x04034b50u);
        EXPECT_EQ(zip.substr(local + 30 + name_len, m.data.size()), m.data);
        entry += 46 + name_len;
    }
}

}  // namespace
