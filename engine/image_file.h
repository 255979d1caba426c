// An image file open for reading raw bytes, closed when its last reader goes. Only a regular file
// is an image: nothing else has a length that stays what was announced.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "expected.h"
#include "file_open_failure.h"
#include "posix/unique_fd.h"

namespace kestrel {

// What the system tells of a file: which file it is (device and inode), its length in bytes and
// when it was last written.
struct FileFacts {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileFacts&) const = default;
};

// The facts of the file path names now, through links as Open takes it; why not when none is there.
Expected<FileFacts, FileOpenFailure> FileFactsAt(const std::string& path);

// A file box's text and, below it, the file and why it cannot be used.
std::string FileBoxText(std::string_view text, std::string_view path, std::string_view whyNot);

class ImageFile;

// Whether the file's bytes, read through reader from its start, are still those it held when it
// was checked (their digest compared, say).
using SameBytesCheck = std::function<bool(ImageFile& reader)>;

class ImageFile {
public:
    // Opens path for reading without ever waiting (a FIFO, a device or a folder is refused before
    // it could block or be read without end), and notes what the file is now: its identity,
    // length and times; why not when it cannot be opened.
    static Expected<ImageFile, FileOpenFailure> Open(const std::string& path);

    ImageFile(ImageFile&& other) noexcept = default;
    ImageFile& operator=(ImageFile&& other) noexcept = default;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile() = default;

    // Another reader of the same open file, at its start, that is changed when this one is.
    // Readers keep their own position, so several threads may each read with their own.
    ImageFile Reader() const;

    // The file's length in bytes when it was opened: what may be announced and sent of it.
    std::uint64_t Size() const { return m_opened.size; }
    bool SeekTo(std::uint64_t offset);
    // Reads until the buffer is full or the file ends; the count read (short also on a read error).
    std::size_t Read(std::span<std::uint8_t> buffer);
    // Lets go of this reader; the file closes with its last one.
    void Close() { m_shared.reset(); }
    bool IsOpen() const { return m_shared != nullptr; }
    // The path it was opened by.
    const std::string& Path() const { return m_path; }
    // For every reader of the file, from now on: a moved modification time is a change only when
    // sameBytes finds other bytes. Without it, every such move is one.
    void CheckBytesWith(SameBytesCheck sameBytes);
    // True once the file is no longer what was opened, and from then on: its length moved (grown,
    // shrunk), its path no longer names this very file (replaced, moved away, removed), or it
    // was written: its modification time moved and its bytes are not known to be the same (see
    // CheckBytesWith). A new mode or owner alone is no change. Any thread; a bytes check runs
    // on the asking thread, once for each move of the time, while other askers wait for it.
    bool IsChanged() const;

private:
    struct Shared;

    ImageFile(std::shared_ptr<Shared> shared, std::string path, FileFacts opened)
        : m_shared(std::move(shared)), m_path(std::move(path)), m_opened(opened) {}

    // The open file and what is known of its bytes, shared by its readers.
    std::shared_ptr<Shared> m_shared;
    std::string m_path;
    FileFacts m_opened;
    std::uint64_t m_offset = 0;
};

}  // namespace kestrel
