// The byte sum against adding one byte at a time, at every alignment and length around the
// vector width, and past the 32-bit wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "engine/checksum.h"

namespace kestrel {
namespace {

std::uint32_t ByteByByte(std::uint32_t sum, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        sum += byte;
    }
    return sum;
}

TEST(Checksum, EqualsTheByteByByteSumAtEveryOffsetAndLength) {
    std::vector<std::uint8_t> bytes(2048);
    std::mt19937 random(11);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    for (std::size_t offset = 0; offset < 64; ++offset) {
        for (const std::size_t length : {0u, 1u, 31u, 32u, 33u, 255u, 256u, 257u, 1000u, 1984u}) {
            const auto piece = std::span(bytes).subspan(offset, length);
            EXPECT_EQ(AddToChecksum(0xFFFFFF00u, piece), ByteByByte(0xFFFFFF00u, piece))
                << "offset " << offset << ", length " << length;
        }
    }
}

TEST(Checksum, WrapsPast32BitsAsTheDeviceDoes) {
    // 17 MiB of 0xFF sum to more than 2^32.
    const std::vector<std::uint8_t> bytes(17u << 20, 0xFF);
    EXPECT_EQ(AddToChecksum(7, bytes), ByteByByte(7, bytes));
    EXPECT_EQ(AddToChecksum(7, bytes), static_cast<std::uint32_t>(7 + 0xFFull * bytes.size()));
}

}  // namespace
}  // namespace kestrel
