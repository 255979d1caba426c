// Raw, sequential reading of image files; several threads may read the same file at once.
#include "image_file.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace kestrel {

std::optional<ImageFile> ImageFile::Open(const std::string& path) {
    std::error_code error;
    // A folder opens for reading on this platform but has no bytes to send.
    if (std::filesystem::is_directory(path, error)) {
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    // Every read asks for a block of its own (a chunk, a header, a list block): unbuffered, each
    // is one read call straight into the caller's buffer instead of two and a copy.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return ImageFile(file);
}

std::optional<std::uint64_t> ImageFile::Size() {
    std::FILE* file = m_file.get();
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        return std::nullopt;
    }
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, position, SEEK_SET) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(end);
}

bool ImageFile::SeekTo(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) {
        return false;
    }
    return std::fseek(m_file.get(), static_cast<long>(offset), SEEK_SET) == 0;
}

std::size_t ImageFile::Read(std::span<std::uint8_t> buffer) {
    return std::fread(buffer.data(), 1, buffer.size(), m_file.get());
}

}  // namespace kestrel
