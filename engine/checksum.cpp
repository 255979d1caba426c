// Byte sum, written so that the compiler can vectorise it: it runs over every byte sent.
#include "checksum.h"

namespace kestrel {

std::uint32_t AddToChecksum(std::uint32_t sum, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        sum += byte;
    }
    return sum;
}

}  // namespace kestrel
