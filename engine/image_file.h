// An image file open for reading raw bytes, closed when it goes out of scope. Only a regular file
// is an image: nothing else has a length that stays what was announced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrel {

class ImageFile {
public:
    // Opens path for reading without ever waiting (a FIFO, a device or a folder is refused before
    // it could block or be read without end). nullopt when it cannot be opened; whyNot, when
    // given, then holds the reason for the operator ("not a regular file (a FIFO)", the system's
    // own reason).
    static std::optional<ImageFile> Open(const std::string& path, std::string* whyNot = nullptr);

    ImageFile(ImageFile&& other) noexcept;
    ImageFile& operator=(ImageFile&& other) noexcept;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile();

    // The file's length in bytes now; nullopt when it cannot be told.
    std::optional<std::uint64_t> Size() const;
    bool SeekTo(std::uint64_t offset);
    // Reads until the buffer is full or the file ends; the count read (short also on a read error).
    std::size_t Read(std::span<std::uint8_t> buffer);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // True while path still names this very file (same device and inode): false once it has been
    // replaced, moved away or removed.
    bool IsStillAt(const std::string& path) const;

private:
    explicit ImageFile(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace kestrel
