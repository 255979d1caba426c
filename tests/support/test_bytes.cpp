// Test file contents and byte comparisons.
#include "tests/support/test_bytes.h"

#include <algorithm>

namespace kestrel::testing {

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
    std::vector<std::uint8_t> image = sim::BinHeader(start, length);
    constexpr std::size_t HEADS = 24;
    const auto closing = BinRecordHead(0, 0);
    if (payloadSize == closing.size()) {
        image.insert(image.end(), closing.begin(), closing.end());
        return image;
    }
    if (payloadSize < HEADS) {
        const auto payload = PatternBytes(payloadSize, seed);
        image.insert(image.end(), payload.begin(), payload.end());
        return image;
    }
    const auto data = PatternBytes(payloadSize - HEADS, seed);
    const auto head = BinRecordHead(start == 0 ? 1 : start, static_cast<std::uint32_t>(data.size()),
                                    ByteSum(data));
    image.insert(image.end(), head.begin(), head.end());
    image.insert(image.end(), data.begin(), data.end());
    image.insert(image.end(), closing.begin(), closing.end());
    return image;
}

std::vector<std::uint8_t> AsBytes(std::string_view text) {
    // Two char iterators do not convert to byte elements, so the braces pick the range
    // constructor.
    return {text.begin(), text.end()};
}

}  // namespace kestrel::testing
