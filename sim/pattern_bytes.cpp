// The pattern: consecutive bytes differ, and blocks of 256 differ from each other.
#include "sim/pattern_bytes.h"

namespace kestrel::sim {

std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // 167 is odd, so consecutive bytes run through all 256 values before one repeats.
        bytes[i] = static_cast<std::uint8_t>(i * 167 + seed + i / 256);
    }
    return bytes;
}

}  // namespace kestrel::sim
