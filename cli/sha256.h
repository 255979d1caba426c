// SHA-256 digests of image files, for the run report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "engine/image_file.h"

namespace kestrel::cli {

// Incremental SHA-256 (FIPS 180-4).
class Sha256 {
public:
    Sha256();
    void Update(std::span<const std::uint8_t> bytes);
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    std::string FinishHex();

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_blockFill = 0;
    std::uint64_t m_totalBytes = 0;
};

// The digest of the file's bytes from its current position to its end; nullopt when
// stopRequested, asked between blocks, said so.
std::optional<std::string> Sha256Hex(ImageFile& file, const std::function<bool()>& stopRequested);

}  // namespace kestrel::cli
