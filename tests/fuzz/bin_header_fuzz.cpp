// Fuzzes the BIN header reader with any file content.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/chain_list.h"
#include "engine/little_endian.h"
#include "scratch_slot.h"

// Writes the input to a scratch file, parses it as a BIN header and traps when an accepted
// header's start or length differs from the little-endian words at offsets 7 and 11.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrel;
    const std::span image(data, size);
    const auto header =
        ParseBinHeader(fuzz::WriteScratchFile("image.bin", image), "image.bin", FileSystemImages());
    // The size is tested before the subspans, which need bytes 7 to 14 to exist.
    if (header && size >= BIN_HEADER_SIZE &&
        (header->start != DecodeLittleEndian(image.subspan<7, 4>()) ||
         header->length != DecodeLittleEndian(image.subspan<11, 4>()))) {
        __builtin_trap();
    }
    return 0;
}
