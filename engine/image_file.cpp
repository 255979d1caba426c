// Raw, sequential reading of image files; several threads may read the same file at once. The
// one place of the engine that speaks to the operating system's files: the standard library can
// neither open without waiting nor tell whether two names are one file.
#include "image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "messages.h"

namespace kestrel {

namespace {

std::string NotRegularReason(mode_t mode) {
    std::string reason(TEXT_NOT_REGULAR_FILE);
    if (S_ISDIR(mode)) {
        return reason + " (a folder)";
    }
    if (S_ISFIFO(mode)) {
        return reason + " (a FIFO)";
    }
    if (S_ISCHR(mode)) {
        return reason + " (a character device)";
    }
    if (S_ISBLK(mode)) {
        return reason + " (a block device)";
    }
    if (S_ISSOCK(mode)) {
        return reason + " (a socket)";
    }
    return reason;
}

std::optional<ImageFile> Refuse(std::string* whyNot, std::string reason) {
    if (whyNot != nullptr) {
        *whyNot = std::move(reason);
    }
    return std::nullopt;
}

}  // namespace

std::string FileBoxText(std::string_view text, std::string_view path, std::string_view whyNot) {
    return std::string(text) + "\n'" + std::string(path) + "': " + std::string(whyNot);
}

std::optional<ImageFile> ImageFile::Open(const std::string& path, std::string* whyNot) {
    // Looked at first, so that a device is never opened at all (opening some has effects).
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return Refuse(whyNot, std::strerror(errno));
    }
    if (!S_ISREG(named.st_mode)) {
        return Refuse(whyNot, NotRegularReason(named.st_mode));
    }
    // Without waiting even when the name was changed into a FIFO meanwhile; checked again below.
    ImageFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), path);
    if (!file.IsOpen()) {
        return Refuse(whyNot, std::strerror(errno));
    }
    struct stat opened {};
    if (::fstat(file.m_fd, &opened) != 0) {
        return Refuse(whyNot, std::strerror(errno));
    }
    if (!S_ISREG(opened.st_mode)) {
        return Refuse(whyNot, NotRegularReason(opened.st_mode));
    }
    return file;
}

ImageFile::ImageFile(ImageFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

ImageFile& ImageFile::operator=(ImageFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

ImageFile::~ImageFile() {
    Close();
}

void ImageFile::Close() {
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
    }
}

std::optional<std::uint64_t> ImageFile::Size() const {
    struct stat status {};
    if (::fstat(m_fd, &status) != 0 || status.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

bool ImageFile::SeekTo(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    return ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::size_t ImageFile::Read(std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t count = ::read(m_fd, buffer.data() + filled, buffer.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

bool ImageFile::IsReplaced() const {
    struct stat opened {};
    struct stat named {};
    return ::fstat(m_fd, &opened) != 0 || ::stat(m_path.c_str(), &named) != 0 ||
           opened.st_dev != named.st_dev || opened.st_ino != named.st_ino;
}

}  // namespace kestrel
