// The region table of a chain list, as it goes on the wire, and its checksum.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "constants.h"

namespace kestrel {

// 268 bytes on the wire: start, length (little-endian), then the name and zero bytes to 260.
struct RegionEntry {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::array<std::uint8_t, REGION_NAME_SIZE> name{};
};

struct RegionTable {
    std::uint32_t count = 0;
    std::array<RegionEntry, MAX_REGIONS> entries{};
};

// The first count entries in their wire layout (count x 268 bytes); count itself is not included.
std::vector<std::uint8_t> EncodeRegionEntries(const RegionTable& table);
// Byte sum of the first count entries in their wire layout; 0 for an empty table.
std::uint32_t RegionChecksum(const RegionTable& table);

}  // namespace kestrel
