// The one place where wire numbers are turned into bytes and back (unsigned 32-bit, LSB first).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kestrel {

inline std::array<std::uint8_t, 4> EncodeLittleEndian(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

inline void StoreLittleEndian(std::span<std::uint8_t, 4> out, std::uint32_t value) {
    const auto bytes = EncodeLittleEndian(value);
    out[0] = bytes[0];
    out[1] = bytes[1];
    out[2] = bytes[2];
    out[3] = bytes[3];
}

inline std::uint32_t DecodeLittleEndian(std::span<const std::uint8_t, 4> bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace kestrel
