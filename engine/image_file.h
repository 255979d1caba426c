// An image file open for reading raw bytes, closed when it goes out of scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kestrel {

class ImageFile {
public:
    // nullopt when the path cannot be opened for reading or names a folder.
    static std::optional<ImageFile> Open(const std::string& path);

    // The file's length in bytes, from the open file; nullopt when it cannot be told.
    std::optional<std::uint64_t> Size();
    bool SeekTo(std::uint64_t offset);
    // Reads until the buffer is full or the file ends; the count read.
    std::size_t Read(std::span<std::uint8_t> buffer);
    void Close() { m_file.reset(); }
    bool IsOpen() const { return m_file != nullptr; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    explicit ImageFile(std::FILE* file) : m_file(file) {}
    std::unique_ptr<std::FILE, FileCloser> m_file;
};

}  // namespace kestrel
