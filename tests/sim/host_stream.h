// The bytes a host writes for a download, built by hand to feed a simulated boot loader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_bytes.h"

namespace kestrel::sim::testing {

using kestrel::testing::Bytes;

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
