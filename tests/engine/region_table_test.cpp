// The region table's wire layout and checksum, and the byte sum's wrap.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/checksum.h"
#include "engine/region_table.h"

namespace kestrel {
namespace {

// The copy has no bound and adds no terminator, so the name must fit in entry.name. The bytes
// after it keep the value a fresh RegionEntry gives them, which the wire test below expects to be
// zero.
RegionEntry Entry(std::uint32_t start, std::uint32_t length, std::string_view name) {
    RegionEntry entry;
    entry.start = start;
    entry.length = length;
    std::copy(name.begin(), name.end(), entry.name.begin());
    return entry;
}

TEST(RegionTableTest, ChecksumOfOneSmallEntryIsTheSumOfItsFieldBytes) {
    RegionTable table;
    table.count = 1;
    table.entries[0] = Entry(1, 2, "a");
    // The bytes are 1 from start, 2 from length and 97 for 'a', and every other byte of the entry
    // is zero: 1 + 2 + 97 = 100.
    EXPECT_EQ(RegionChecksum(table), 100u);
}

TEST(RegionTableTest, EmptyTableHasNoBytesAndChecksumZero) {
    RegionTable table;
    // The entry is filled in but count is left at its default, so count alone must decide what is
    // encoded.
    table.entries[0] = Entry(5, 6, "ignored");
    EXPECT_TRUE(EncodeRegionEntries(table).empty());
    EXPECT_EQ(RegionChecksum(table), 0u);
}

TEST(RegionTableTest, OnlyTheFirstCountEntriesGoOnTheWireLittleEndian) {
    RegionTable table;
    table.count = 2;
    table.entries[0] = Entry(0x80001000, 0x00020304, "NK");
    table.entries[1] = Entry(0x11223344, 0xAABBCCDD, "EBOOT");
    table.entries[2] = Entry(7, 7, "unused");

    const std::vector<std::uint8_t> bytes = EncodeRegionEntries(table);

    ASSERT_EQ(bytes.size(), 2 * REGION_ENTRY_SIZE);
    // Zero-filling the whole entry makes the comparison cover the padding after "EBOOT" as well as
    // the 13 bytes of head.
    std::vector<std::uint8_t> second(REGION_ENTRY_SIZE, 0);
    const std::vector<std::uint8_t> head = {0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB,
                                            0xAA, 'E',  'B',  'O',  'O',  'T'};
    std::copy(head.begin(), head.end(), second.begin());
    EXPECT_TRUE(std::equal(second.begin(), second.end(), bytes.begin() + REGION_ENTRY_SIZE));
    const std::vector<std::uint8_t> firstHead = {0x00, 0x10, 0x00, 0x80, 0x04, 0x03,
                                                 0x02, 0x00, 'N',  'K',  0x00};
    EXPECT_TRUE(std::equal(firstHead.begin(), firstHead.end(), bytes.begin()));
    // 0x80 + 0x10 + 4 + 3 + 2 + 'N' + 'K' and 0x11 + ... + 0xDD + "EBOOT".
    EXPECT_EQ(RegionChecksum(table), 0x80u + 0x10 + 4 + 3 + 2 + 'N' + 'K' + 0x44 + 0x33 + 0x22 +
                                         0x11 + 0xDD + 0xCC + 0xBB + 0xAA + 'E' + 'B' + 'O' + 'O' +
                                         'T');
}

TEST(ChecksumTest, ByteSumWrapsPastTheTopOfThirtyTwoBits) {
    const std::vector<std::uint8_t> bytes = {0xFF, 0x02};
    // 0xFFFFFF00 + 0xFF reaches 0xFFFFFFFF, and adding 2 passes the top by two steps, which leaves
    // 1.
    EXPECT_EQ(AddToChecksum(0xFFFFFF00u, bytes), 0x00000001u);
}

}  // namespace
}  // namespace kestrel
