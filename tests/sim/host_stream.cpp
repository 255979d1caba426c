// Builds host streams the way the download engine writes them, for boot loader tests.
#include "host_stream.h"

#include <algorithm>

#include "engine/checksum.h"
#include "engine/constants.h"
#include "engine/little_endian.h"

namespace kestrel::sim::testing {

Bytes TextBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Pattern(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed * 7 + (i >> 8));
    }
    return bytes;
}

std::uint32_t Sum(std::span<const std::uint8_t> bytes) {
    return AddToChecksum(0, bytes);
}

namespace {

void Append(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendNumber(Bytes& out, std::uint32_t value) {
    Append(out, EncodeLittleEndian(value));
}

}  // namespace

Bytes BinImage(std::uint32_t start, const std::vector<std::pair<std::uint32_t, Bytes>>& records) {
    Bytes image = TextBytes(BIN_SIGNATURE);
    std::uint32_t length = 0;
    for (const auto& [address, data] : records) {
        length += static_cast<std::uint32_t>(data.size());
    }
    AppendNumber(image, start);
    AppendNumber(image, length);
    for (const auto& [address, data] : records) {
        AppendNumber(image, address);
        AppendNumber(image, static_cast<std::uint32_t>(data.size()));
        AppendNumber(image, Sum(data));
        Append(image, data);
    }
    AppendNumber(image, 0);
    AppendNumber(image, start);
    AppendNumber(image, 0);
    return image;
}

HostStream::HostStream(std::uint32_t fileCount) {
    Append(m_bytes, TextBytes(STREAM_HEADER));
    Number(fileCount);
}

void HostStream::Number(std::uint32_t value) {
    AppendNumber(m_bytes, value);
}

void HostStream::Name(std::string_view name) {
    Bytes field(NAME_FIELD_SIZE, 0);
    std::copy_n(name.begin(), std::min(name.size(), field.size()), field.begin());
    Append(m_bytes, field);
}

HostStream& HostStream::PlainGroup(std::string_view name, const Bytes& data,
                                   std::optional<std::uint32_t> checksum) {
    Name(name);
    Number(static_cast<std::uint32_t>(data.size()));
    Append(m_bytes, data);
    Number(checksum.value_or(Sum(data)));
    return *this;
}

HostStream& HostStream::Package(const Bytes& package) {
    const auto boot =
        std::span(package).first(std::min<std::size_t>(package.size(), BOOT_PART_SIZE));
    const auto os = std::span(package).subspan(boot.size());
    Name(BOOT_PART_NAME);
    Number(BOOT_PART_SIZE);
    Append(m_bytes, boot);
    Number(Sum(boot));
    Name(OS_PART_NAME);
    Number(static_cast<std::uint32_t>(package.size() - BOOT_PART_SIZE));
    Append(m_bytes, os);
    Number(Sum(package));
    return *this;
}

HostStream& HostStream::ChainGroup(std::uint32_t listLength,
                                   const std::vector<ListedImage>& images) {
    Name(CHAIN_LIST_NAME);
    Number(listLength);
    Bytes entries;
    for (const auto& listed : images) {
        Bytes entry(REGION_ENTRY_SIZE, 0);
        std::copy(listed.image.begin() + BIN_START_OFFSET, listed.image.begin() + BIN_HEADER_SIZE,
                  entry.begin() + REGION_START_OFFSET);
        std::copy(listed.regionName.begin(), listed.regionName.end(),
                  entry.begin() + REGION_NAME_OFFSET);
        Append(entries, entry);
    }
    Append(m_bytes, TextBytes(REGION_SIGNATURE));
    std::uint32_t checksum = Sum(entries);
    Number(checksum);
    Number(static_cast<std::uint32_t>(images.size()));
    Append(m_bytes, entries);
    for (const auto& listed : images) {
        Append(m_bytes, listed.image);
        checksum = AddToChecksum(checksum, listed.image);
    }
    Number(checksum);
    return *this;
}

HostStream& HostStream::Raw(const Bytes& bytes) {
    Append(m_bytes, bytes);
    return *this;
}

}  // namespace kestrel::sim::testing
