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
    fuzz::WriteScratchFile("image.bin", image);
    const int slot = 0;
    fuzz::ScratchDownload download(slot, (fuzz::ScratchFolder() / "chain.lst").string());
    RegionEntry entry;
    const bool read = ReadBinHeader(download.Context(), slot, "image.bin", entry);
    if (read && size >= BIN_HEADER_SIZE &&
        (entry.start != DecodeLittleEndian(image.subspan<7, 4>()) ||
         entry.length != DecodeLittleEndian(image.subspan<11, 4>()))) {
        __builtin_trap();
    }
    if (!read && (entry.start != 0 || entry.length != 0)) {
        __builtin_trap();
    }
    return 0;
}
