// Builds host streams the way the download engine writes them, for boot loader tests.
#include "host_stream.h"

#include <algorithm>
#include <span>

#include "engine/checksum.h"
#include "engine/constants.h"
#include "engine/little_endian.h"

namespace kestrel::sim::testing {

namespace {

// The bytes must not be a view into out itself, since growing the vector can move them away during
// the insert.
void Append(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendNumber(Bytes& out, std::uint32_t value) {
    Append(out, EncodeLittleEndian(value));
}

}  // namespace

// The count is only announced. Nothing here compares it with the groups added, which lets tests
// leave a stream unfinished or join several.
HostStream::HostStream(std::uint32_t fileCount) {
    Append(m_bytes, kestrel::testing::AsBytes(STREAM_HEADER));
    Number(fileCount);
}

void HostStream::Number(std::uint32_t value) {
    AppendNumber(m_bytes, value);
}

// Shorter names are padded with zeros and longer ones cut to the field, so a name that fills the
// field has no zero behind it.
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
    Number(checksum.value_or(kestrel::testing::ByteSum(data)));
    return *this;
}

// The package must have at least BOOT_PART_SIZE bytes, because both announced lengths assume a
// full boot part: 262144 + 100 bytes are announced as 262144 and 100.
HostStream& HostStream::Package(const Bytes& package) {
    const auto boot =
        std::span(package).first(std::min<std::size_t>(package.size(), BOOT_PART_SIZE));
    const auto os = std::span(package).subspan(boot.size());
    Name(BOOT_PART_NAME);
    Number(BOOT_PART_SIZE);
    Append(m_bytes, boot);
    Number(kestrel::testing::ByteSum(boot));
    Name(OS_PART_NAME);
    Number(static_cast<std::uint32_t>(package.size() - BOOT_PART_SIZE));
    Append(m_bytes, os);
    // Summed over the whole package and not just over this part, which is the running sum the
    // loader expects after a full boot part.
    Number(kestrel::testing::ByteSum(package));
    return *this;
}

HostStream& HostStream::ChainGroup(std::uint32_t listLength,
                                   const std::vector<ListedImage>& images) {
    Name(CHAIN_LIST_NAME);
    Number(listLength);
    Bytes entries;
    for (const auto& listed : images) {
        Bytes entry(REGION_ENTRY_SIZE, 0);
        // Each entry takes the header fields from the start offset to the header's end out of its
        // image, so an image must hold at least BIN_HEADER_SIZE bytes. The region name is copied
        // uncut and has to fit in the entry.
        std::copy(listed.image.begin() + BIN_START_OFFSET, listed.image.begin() + BIN_HEADER_SIZE,
                  entry.begin() + REGION_START_OFFSET);
        std::copy(listed.regionName.begin(), listed.regionName.end(),
                  entry.begin() + REGION_NAME_OFFSET);
        Append(entries, entry);
    }
    Append(m_bytes, kestrel::testing::AsBytes(REGION_SIGNATURE));
    // The sum of the entries is sent ahead of them and is then carried on over each image, so the
    // closing sum covers the entries and all images but not the signature or the count.
    std::uint32_t checksum = kestrel::testing::ByteSum(entries);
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

// Adds bytes as they are, without a name, length or sum, for streams that break the rules.
HostStream& HostStream::Raw(const Bytes& bytes) {
    Append(m_bytes, bytes);
    return *this;
}

}  // namespace kestrel::sim::testing
