// Bytes of a pattern for files that are sent and compared: the samples and the tests make theirs
// here, so that a byte sent twice, dropped or out of place shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel::sim {

// size bytes that run through every value 0..255 in an order that depends on seed, so that a
// byte sent twice, dropped or out of place changes the stream and its checksum.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed = 0);

}  // namespace kestrel::sim
