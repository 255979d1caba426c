// An image file open for reading raw bytes, closed when it goes out of scope. Only a regular file
// is an image: nothing else has a length that stays what was announced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kestrel {

// A file box's text and, below it, the file and why it cannot be used.
std::string FileBoxText(std::string_view text, std::string_view path, std::string_view whyNot);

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
    // The path it was opened by.
    const std::string& Path() const { return m_path; }
    // True once its path no longer names this very file (same device and inode): it has been
    // replaced, moved away or removed.
    bool IsReplaced() const;

private:
    ImageFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd = -1;
    std::string m_path;
};

}  // namespace kestrel
