// Fuzzes the BIN header reader with any file content.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/chain_list.h"
#include "engine/little_endian.h"
#include "scratch_slot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrel;
    const std::span image(data, size);
    const BinHeaderParse header =
        ParseBinHeader(fuzz::WriteScratchFile("image.bin", image), "image.bin", FileSystemImages());
    const RegionEntry& entry = header.entry;
    if (!header.refusal && size >= BIN_HEADER_SIZE &&
        (entry.start != DecodeLittleEndian(image.subspan<7, 4>()) ||
         entry.length != DecodeLittleEndian(image.subspan<11, 4>()))) {
        __builtin_trap();
    }
    if (header.refusal && (entry.start != 0 || entry.length != 0 || entry.name[0] != 0)) {
        __builtin_trap();
    }
    return 0;
}
