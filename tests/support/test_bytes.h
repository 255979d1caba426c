// Test file contents and byte comparisons that stay readable for streams of megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bin_image.h"
#include "sim/pattern_bytes.h"

namespace kestrel::testing {

using Bytes = std::vector<std::uint8_t>;

// The builders the samples use too.
using sim::BinImage;
using sim::BinRecord;
using sim::BinRecordHead;
using sim::PatternBytes;
using sim::ReadableBinImage;

// The byte sum of the bytes, unsigned 32-bit.
std::uint32_t ByteSum(std::span<const std::uint8_t> bytes);

// Empty when the two are equal; otherwise their sizes and the first byte where they differ, short
// enough for a test failure (streams run to megabytes).
std::string DescribeDifference(std::span<const std::uint8_t> actual,
                               std::span<const std::uint8_t> expected);

// A BIN image: its signature, start and length (little-endian), then payloadSize bytes of records
// that walk to exactly its end: one record of pattern bytes and the closing record (address 0),
// when payloadSize leaves room for both heads (24 bytes), the closing record alone for 12; pattern
// bytes alone otherwise.
std::vector<std::uint8_t> BinImage(std::uint32_t start, std::uint32_t length,
                                   std::size_t payloadSize, std::uint8_t seed = 0);

// The bytes of a text.
std::vector<std::uint8_t> AsBytes(std::string_view text);

}  // namespace kestrel::testing
