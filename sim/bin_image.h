// The one builder of BIN images, as a chain list names them: the samples and the tests both make
// theirs here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestrel::sim {

// One record of a BIN image: its address and its data.
using BinRecord = std::pair<std::uint32_t, std::vector<std::uint8_t>>;

// A BIN image's header: its signature, then start and length, little-endian.
std::vector<std::uint8_t> BinHeader(std::uint32_t start, std::uint32_t length);

// The record head of a BIN image: address, length, checksum, little-endian.
std::vector<std::uint8_t> BinRecordHead(std::uint32_t address, std::uint32_t length,
                                        std::uint32_t checksum = 0);

// A BIN image of the records, each with its checksum, and the closing record that names start:
// it walks to exactly its end, as a device reads it.
std::vector<std::uint8_t> BinImage(std::uint32_t start, const std::vector<BinRecord>& records);

// A BIN image the simulator reads through: one record of payloadSize pattern bytes at start.
std::vector<std::uint8_t> ReadableBinImage(std::uint32_t start, std::size_t payloadSize,
                                           std::uint8_t seed = 0);

}  // namespace kestrel::sim
