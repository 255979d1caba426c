// The SHA-256 the report gives for bytes, for tests that compare a report's hashes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrel::testing {

std::string DigestOf(std::span<const std::uint8_t> bytes);

}  // namespace kestrel::testing
