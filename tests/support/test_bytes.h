// Test file contents and byte comparisons that stay readable for streams of megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::testing {

using Bytes = std::vector<std::uint8_t>;

// size bytes that run through every value 0..255 in an order that depends on seed, so that a
// byte sent twice, dropped or out of place changes the stream and its checksum.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed = 0);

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

// One record of a BIN image: its address and its data.
using BinRecord = std::pair<std::uint32_t, Bytes>;

// A BIN image of the records, each with its checksum, and the closing record that names start.
Bytes BinImage(std::uint32_t start, const std::vector<BinRecord>& records);

// The record head of a BIN image: address, length, checksum, little-endian.
std::vector<std::uint8_t> BinRecordHead(std::uint32_t address, std::uint32_t length,
                                        std::uint32_t checksum = 0);

// The bytes of a text.
std::vector<std::uint8_t> AsBytes(std::string_view text);

}  // namespace kestrel::testing
