// The byte sum that the protocol sends after each file group.
#pragma once

#include <cstdint>
#include <span>

namespace kestrel {

// Adds every byte, as 0..255, to sum in unsigned 32-bit arithmetic that wraps.
std::uint32_t AddToChecksum(std::uint32_t sum, std::span<const std::uint8_t> bytes);

}  // namespace kestrel
