// BIN images: header, records with their byte sums, and the closing record at address 0.
#include "sim/bin_image.h"

#include "engine/checksum.h"
#include "engine/constants.h"
#include "engine/little_endian.h"
#include "sim/pattern_bytes.h"

namespace kestrel::sim {

namespace {

// Pushed byte by byte: GCC 12 warns falsely (-Wstringop-overflow) of a range insert here.
void AppendNumber(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (const std::uint8_t byte : EncodeLittleEndian(value)) {
        bytes.push_back(byte);
    }
}

}  // namespace

std::vector<std::uint8_t> BinHeader(std::uint32_t start, std::uint32_t length) {
    std::vector<std::uint8_t> header(BIN_SIGNATURE.begin(), BIN_SIGNATURE.end());
    AppendNumber(header, start);
    AppendNumber(header, length);
    return header;
}

std::vector<std::uint8_t> BinRecordHead(std::uint32_t address, std::uint32_t length,
                                        std::uint32_t checksum) {
    std::vector<std::uint8_t> head;
    for (const std::uint32_t value : {address, length, checksum}) {
        AppendNumber(head, value);
    }
    return head;
}

std::vector<std::uint8_t> BinImage(std::uint32_t start, const std::vector<BinRecord>& records) {
    std::uint32_t length = 0;
    for (const auto& [address, data] : records) {
        length += static_cast<std::uint32_t>(data.size());
    }
    std::vector<std::uint8_t> image = BinHeader(start, length);
    for (const auto& [address, data] : records) {
        const auto head =
            BinRecordHead(address, static_cast<std::uint32_t>(data.size()), AddToChecksum(0, data));
        image.insert(image.end(), head.begin(), head.end());
        image.insert(image.end(), data.begin(), data.end());
    }
    const auto closing = BinRecordHead(0, start);
    image.insert(image.end(), closing.begin(), closing.end());
    return image;
}

std::vector<std::uint8_t> ReadableBinImage(std::uint32_t start, std::size_t payloadSize,
                                           std::uint8_t seed) {
    return BinImage(start, {{start, PatternBytes(payloadSize, seed)}});
}

}  // namespace kestrel::sim
