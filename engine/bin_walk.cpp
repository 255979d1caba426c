// The BIN record walk: heads read, data skipped, so that a large image costs a few reads.
#include "bin_walk.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "constants.h"
#include "image_file.h"
#include "little_endian.h"

namespace kestrel {

namespace {

// Follows a BIN image's records from head to head, seeking past the data, until a record with
// address 0 or a reason to refuse. The text returned is a clause about the file, with At adding
// the offset of the record at fault. No checksum is verified.
std::string At(std::uint64_t offset) {
    return " at byte " + std::to_string(offset);
}

}  // namespace

std::optional<std::string> BinWalkRefusal(const std::string& path, const ImageSource& images) {
    auto file = images.Open(path);
    if (!file) {
        return std::nullopt;
    }
    const std::uint64_t size = file->Size();
    std::array<std::uint8_t, BIN_SIGNATURE.size()> signature{};
    // Tested before the size, so a short file without the signature is not reported as a cut
    // header.
    if (file->Read(signature) != signature.size() ||
        !std::equal(BIN_SIGNATURE.begin(), BIN_SIGNATURE.end(), signature.begin())) {
        return std::nullopt;
    }
    if (size < BIN_HEADER_SIZE) {
        return "its header is cut short (" + std::to_string(size) + " bytes)";
    }
    // Stays at a record head and never exceeds size, so the unsigned subtractions below cannot
    // wrap.
    std::uint64_t position = BIN_HEADER_SIZE;
    for (;;) {
        if (position == size) {
            return "it has no closing record (a record whose address is 0)";
        }
        std::array<std::uint8_t, RECORD_HEAD_SIZE> head{};
        if (size - position < RECORD_HEAD_SIZE || !file->SeekTo(position) ||
            file->Read(head) != head.size()) {
            return "its record" + At(position) + " is cut short";
        }
        const std::uint32_t address =
            DecodeLittleEndian(std::span(head).subspan<RECORD_ADDRESS_OFFSET, WIRE_NUMBER_SIZE>());
        const std::uint32_t length =
            DecodeLittleEndian(std::span(head).subspan<RECORD_LENGTH_OFFSET, WIRE_NUMBER_SIZE>());
        const std::uint64_t dataStart = position + RECORD_HEAD_SIZE;
        // The closing record's length is ignored: the file must end right after its head.
        if (address == 0) {
            if (dataStart != size) {
                return std::to_string(size - dataStart) + " bytes follow its closing record" +
                       At(position);
            }
            return std::nullopt;
        }
        // Compares with what is left: with size 100 and dataStart 60, length 41 is refused, while
        // 40 moves position to 100 and the next turn reports no closing record.
        if (length > size - dataStart) {
            return "its record" + At(position) + " of " + std::to_string(length) +
                   " bytes runs past the end of the file";
        }
        position = dataStart + length;
    }
}

}  // namespace kestrel
