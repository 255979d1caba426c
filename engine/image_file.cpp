// Raw reading of image files, each reader at its own position, so that several threads may read
// one open file at once. The one place of the engine that speaks to the operating system's files:
// the standard library can neither open without waiting nor tell whether two names are one file.
#include "image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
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
    auto file = std::make_shared<const UniqueFd>(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file->IsOpen()) {
        return SystemError();
    }
    struct stat opened {};
    if (::fstat(file->Get(), &opened) != 0) {
        return SystemError();
    }
    if (!S_ISREG(opened.st_mode)) {
        return NotRegularFile(opened.st_mode);
    }
    const Identity identity{FactsOf(opened), Nanoseconds(opened.st_ctim)};
    return ImageFile(std::move(file), path, identity);
}

ImageFile ImageFile::Reader() const {
    return ImageFile(m_file, m_path, m_opened);
}

bool ImageFile::SeekTo(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    m_offset = offset;
    return true;
}

std::size_t ImageFile::Read(std::span<std::uint8_t> buffer) {
    if (!m_file) {
        return 0;
    }
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // At the reader's own position: the descriptor's is shared with every other reader.
        const ssize_t count = ::pread(m_file->Get(), buffer.data() + filled, buffer.size() - filled,
                                      static_cast<off_t>(m_offset));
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
    struct stat now {};
    struct stat named {};
    if (!m_file || ::fstat(m_file->Get(), &now) != 0 || ::stat(m_path.c_str(), &named) != 0) {
        return true;
    }
    const FileFacts held = FactsOf(now);
    const FileFacts atPath = FactsOf(named);
    return held.size != m_opened.facts.size || held.modifiedNs != m_opened.facts.modifiedNs ||
           Nanoseconds(now.st_ctim) != m_opened.changedNs ||
           atPath.device != m_opened.facts.device || atPath.inode != m_opened.facts.inode;
}

}  // namespace kestrel
