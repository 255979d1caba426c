// Wire layout of region entries.
#include "region_table.h"

#include <algorithm>
#include <span>

#include "checksum.h"
#include "little_endian.h"

namespace kestrel {

std::vector<std::uint8_t> EncodeRegionEntries(const RegionTable& table) {
    // The cap keeps the loop inside entries even when count claims more.
    const std::size_t count = std::min<std::size_t>(table.count, MAX_REGIONS);
    std::vector<std::uint8_t> bytes(count * REGION_ENTRY_SIZE);
    for (std::size_t k = 0; k < count; ++k) {
        const RegionEntry& entry = table.entries[k];
        // Entry k starts at k times the entry size: with 268 bytes, entry 2 starts at byte 536.
        std::span<std::uint8_t> out(bytes.data() + k * REGION_ENTRY_SIZE, REGION_ENTRY_SIZE);
        StoreLittleEndian(out.subspan<REGION_START_OFFSET, WIRE_NUMBER_SIZE>(), entry.start);
        StoreLittleEndian(out.subspan<REGION_LENGTH_OFFSET, WIRE_NUMBER_SIZE>(), entry.length);
        std::copy(entry.name.begin(), entry.name.end(), out.begin() + REGION_NAME_OFFSET);
    }
    return bytes;
}

std::uint32_t RegionChecksum(const RegionTable& table) {
    // Summing the encoded bytes, not the struct, makes the checksum cover the same bytes and zero
    // fill that EncodeRegionEntries returns.
    return AddToChecksum(0, EncodeRegionEntries(table));
}

}  // namespace kestrel
