// Raw reading of image files, each reader at its own position, so that several threads may read
// one open file at once. The one place of the engine that speaks to the operating system's files:
// the standard library can neither open without waiting nor tell whether two names are one file.
#include "image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <utility>

namespace kestrel {

namespace {

FileOpenFailure SystemError() {
    return FileOpenFailure{FileOpenFailure::Cause::SystemError, errno};
}

FileOpenFailure NotRegularFile(mode_t mode) {
    return FileOpenFailure{FileOpenFailure::Cause::NotRegularFile, 0, mode};
}

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileFacts FactsOf(const struct stat& facts) {
    return {facts.st_dev, facts.st_ino, static_cast<std::uint64_t>(facts.st_size),
            Nanoseconds(facts.st_mtim)};
}

}  // namespace

struct ImageFile::Shared {
    explicit Shared(int fd) : file(fd) {}

    const UniqueFd file;
    std::mutex mutex;
    // The modification time under which the bytes are known to be the opened ones: the opened
    // file's, or a later one that a bytes check vouched for.
    std::int64_t sameBytesSinceNs = 0;
    bool changed = false;
    SameBytesCheck sameBytes;
};

Expected<FileFacts, FileOpenFailure> FileFactsAt(const std::string& path) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return SystemError();
    }
    return FactsOf(named);
}

std::string FileBoxText(std::string_view text, std::string_view path, std::string_view whyNot) {
    return std::string(text) + "\n'" + std::string(path) + "': " + std::string(whyNot);
}

Expected<ImageFile, FileOpenFailure> ImageFile::Open(const std::string& path) {
    // Looked at first, so that a device is never opened at all (opening some has effects).
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return SystemError();
    }
    if (!S_ISREG(named.st_mode)) {
        return NotRegularFile(named.st_mode);
    }
    // Without waiting even when the name was changed into a FIFO meanwhile; checked again below.
    auto shared = std::make_shared<Shared>(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!shared->file.IsOpen()) {
        return SystemError();
    }
    struct stat opened {};
    if (::fstat(shared->file.Get(), &opened) != 0) {
        return SystemError();
    }
    if (!S_ISREG(opened.st_mode)) {
        return NotRegularFile(opened.st_mode);
    }
    const FileFacts facts = FactsOf(opened);
    shared->sameBytesSinceNs = facts.modifiedNs;
    return ImageFile(std::move(shared), path, facts);
}

ImageFile ImageFile::Reader() const {
    return ImageFile(m_shared, m_path, m_opened);
}

void ImageFile::CheckBytesWith(SameBytesCheck sameBytes) {
    if (m_shared) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->sameBytes = std::move(sameBytes);
    }
}

bool ImageFile::SeekTo(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    m_offset = offset;
    return true;
}

std::size_t ImageFile::Read(std::span<std::uint8_t> buffer) {
    if (!m_shared) {
        return 0;
    }
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // At the reader's own position: the descriptor's is shared with every other reader.
        const ssize_t count = ::pread(m_shared->file.Get(), buffer.data() + filled,
                                      buffer.size() - filled, static_cast<off_t>(m_offset));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
        m_offset += static_cast<std::uint64_t>(count);
    }
    return filled;
}

bool ImageFile::IsChanged() const {
    if (!m_shared) {
        return true;
    }
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->changed) {
        return true;
    }
    struct stat now {};
    struct stat named {};
    if (::fstat(m_shared->file.Get(), &now) != 0 || ::stat(m_path.c_str(), &named) != 0) {
        m_shared->changed = true;
        return true;
    }
    // The status change time is left out: a chmod or chown moves it, and no byte.
    const FileFacts held = FactsOf(now);
    const FileFacts atPath = FactsOf(named);
    if (held.size != m_opened.size || atPath.device != m_opened.device ||
        atPath.inode != m_opened.inode) {
        m_shared->changed = true;
        return true;
    }
    if (held.modifiedNs == m_shared->sameBytesSinceNs) {
        return false;
    }
    // Written, or only touched: the bytes tell. The time was taken first, so a write during the
    // check moves it again and is looked at anew.
    ImageFile reader(m_shared, m_path, m_opened);
    if (!m_shared->sameBytes || !m_shared->sameBytes(reader)) {
        m_shared->changed = true;
        return true;
    }
    m_shared->sameBytesSinceNs = held.modifiedNs;
    return false;
}

}  // namespace kestrel
