// The bytes a host writes for a download, built by hand to feed a simulated boot loader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::sim::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes TextBytes(std::string_view text);
// Deterministic bytes that differ from position to position and from seed to seed.
Bytes Pattern(std::size_t length, std::uint8_t seed);
std::uint32_t Sum(std::span<const std::uint8_t> bytes);

// A BIN image: header (start, length) and one record per (address, data), ended by a record of
// address 0.
Bytes BinImage(std::uint32_t start, const std::vector<std::pair<std::uint32_t, Bytes>>& records);

struct ListedImage {
    std::string regionName;
    Bytes image;
};

class HostStream {
public:
    // The header and the file count.
    explicit HostStream(std::uint32_t fileCount);
    // Name, length, data, checksum (the data's sum unless given).
    HostStream& PlainGroup(std::string_view name, const Bytes& data,
                           std::optional<std::uint32_t> checksum = std::nullopt);
    // "EBOOT.nb0" with the first 262144 bytes and "NK.bin" with the rest, one running sum.
    HostStream& Package(const Bytes& package);
    // "chain.lst": the region announcement, then every image, then region sum plus data sum.
    HostStream& ChainGroup(std::uint32_t listLength, const std::vector<ListedImage>& images);
    HostStream& Raw(const Bytes& bytes);
    const Bytes& Stream() const { return m_bytes; }

private:
    void Number(std::uint32_t value);
    void Name(std::string_view name);
    Bytes m_bytes;
};

}  // namespace kestrel::sim::testing
