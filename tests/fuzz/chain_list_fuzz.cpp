// Fuzzes the chain-list reader: the list's bytes and the BIN images it may name.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/chain_list.h"
#include "scratch_slot.h"

// The first byte tells where the list ends; the rest of the input is the content of both images
// that a list may name, "a.bin" and "b".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrel;
    if (size < 1) {
        return 0;
    }
    const std::span input(data + 1, size - 1);
    const std::size_t listLength = std::min<std::size_t>(input.size(), data[0] * 4u);
    const auto list = input.first(listLength);
    const auto image = input.subspan(listLength);
    fuzz::WriteScratchFile("a.bin", image);
    fuzz::WriteScratchFile("b", image.first(image.size() / 2));

    const std::string listPath = fuzz::WriteScratchFile("chain.lst", list);
    const auto parsed = ParseChainList(listPath, FileSystemImages());
    const auto readList = ReadChainList(listPath, FileSystemImages());
    if (readList.has_value() != parsed.has_value() ||
        (!readList && readList.error() != parsed.error())) {
        __builtin_trap();
    }
    if (!readList) {
        return 0;
    }
    const ChainList& read = *readList;
    if (read.names != parsed->names || read.names.size() != read.table.count ||
        read.names.size() != read.headerRefusals.size() || read.names.size() > MAX_CHAIN_NAMES) {
        __builtin_trap();
    }
    for (const auto& name : read.names) {
        if (name.size() > MAX_CHAIN_NAME_LENGTH) {
            __builtin_trap();
        }
    }
    RegionChecksum(read.table);
    EncodeRegionEntries(read.table);
    return 0;
}
