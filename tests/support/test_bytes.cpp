// Test file contents and byte comparisons.
#include "tests/support/test_bytes.h"

#include <algorithm>

namespace kestrel::testing {

namespace {

// A BIN image's signature, start and length.
std::vector<std::uint8_t> BinHeader(std::uint32_t start, std::uint32_t length) {
    // Seven bytes: the string view leaves out the literal's closing zero. With the two numbers the
    // header is 15 bytes.
    std::vector<std::uint8_t> header = AsBytes("B000FF\n");
    const auto numbers = BinRecordHead(start, length);
    // BinRecordHead returns twelve bytes; its last four, the checksum, have no place in the image
    // header.
    header.insert(header.end(), numbers.begin(), numbers.begin() + 8);
    return header;
}

}  // namespace

// The i / 256 term shifts each block of 256 by one, so neighbouring blocks differ. With seed 0,
// bytes 0, 1 and 2 are 0, 167 and 78 (334 - 256), and byte 256 is 1. The pattern repeats after
// 65536 bytes.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // 167 is odd, so consecutive bytes run through all 256 values before one repeats.
        bytes[i] = static_cast<std::uint8_t>(i * 167 + seed + i / 256);
    }
    return bytes;
}

// The sum wraps modulo 2^32, which is well defined for unsigned values; no bytes give 0.
std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (const std::uint8_t byte : bytes) {
        sum += byte;
    }
    return sum;
}

std::string DescribeDifference(std::span<const std::uint8_t> actual,
                               std::span<const std::uint8_t> expected) {
    // With both ends given, mismatch stops at the end of the shorter span, so unequal sizes are no
    // overrun.
    const auto [actualAt, expectedAt] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (actualAt == actual.end() && expectedAt == expected.end()) {
        return {};
    }
    const auto offset = static_cast<std::size_t>(actualAt - actual.begin());
    std::string text = std::to_string(actual.size()) + " bytes where " +
                       std::to_string(expected.size()) + " were expected; first difference at " +
                       std::to_string(offset) + ":";
    // For {1, 2} against {1, 2, 7} the text ends "first difference at 2: (end) instead of 7". An
    // iterator at its end must not be read, hence the test first.
    text += actualAt == actual.end() ? " (end)" : " " + std::to_string(*actualAt);
    text += " instead of";
    text += expectedAt == expected.end() ? " (end)" : " " + std::to_string(*expectedAt);
    return text;
}

std::vector<std::uint8_t> BinImage(std::uint32_t start, std::uint32_t length,
                                   std::size_t payloadSize, std::uint8_t seed) {
    std::vector<std::uint8_t> image = BinHeader(start, length);
    // Two record heads of 12 bytes each. A payload of 100 thus carries 76 data bytes: 12 + 76 +
    // 12.
    constexpr std::size_t HEADS = 24;
    const auto closing = BinRecordHead(0, 0);
    if (payloadSize == closing.size()) {
        image.insert(image.end(), closing.begin(), closing.end());
        return image;
    }
    // Sizes 0 to 11 and 13 to 23 end up here. The subtraction below would wrap around for them.
    if (payloadSize < HEADS) {
        const auto payload = PatternBytes(payloadSize, seed);
        image.insert(image.end(), payload.begin(), payload.end());
        return image;
    }
    const auto data = PatternBytes(payloadSize - HEADS, seed);
    // Address 0 marks the closing record, so an image starting at 0 gets its data at address 1.
    const auto head = BinRecordHead(start == 0 ? 1 : start, static_cast<std::uint32_t>(data.size()),
                                    ByteSum(data));
    image.insert(image.end(), head.begin(), head.end());
    image.insert(image.end(), data.begin(), data.end());
    image.insert(image.end(), closing.begin(), closing.end());
    return image;
}

std::vector<std::uint8_t> BinImage(std::uint32_t start, const std::vector<BinRecord>& records) {
    // The header's length is the sum of the data sizes; gaps between the records' addresses do not
    // count.
    std::uint32_t length = 0;
    for (const auto& [address, data] : records) {
        length += static_cast<std::uint32_t>(data.size());
    }
    std::vector<std::uint8_t> image = BinHeader(start, length);
    for (const auto& [address, data] : records) {
        const auto head =
            BinRecordHead(address, static_cast<std::uint32_t>(data.size()), ByteSum(data));
        image.insert(image.end(), head.begin(), head.end());
        image.insert(image.end(), data.begin(), data.end());
    }
    // The closing record carries start in its length field, with a zero checksum.
    const auto closing = BinRecordHead(0, start);
    image.insert(image.end(), closing.begin(), closing.end());
    return image;
}

std::vector<std::uint8_t> BinRecordHead(std::uint32_t address, std::uint32_t length,
                                        std::uint32_t checksum) {
    std::vector<std::uint8_t> head;
    for (const std::uint32_t value : {address, length, checksum}) {
        // Lowest byte first: 0x12345678 becomes 78 56 34 12.
        for (int shift = 0; shift < 32; shift += 8) {
            head.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return head;
}

std::vector<std::uint8_t> AsBytes(std::string_view text) {
    // Two char iterators do not convert to byte elements, so the braces pick the range
    // constructor.
    return {text.begin(), text.end()};
}

}  // namespace kestrel::testing
