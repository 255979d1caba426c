// Read through an fd whose mode is asked of the file it opened, not of a path that may change.
#include "lineview/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/unique_fd.h"

namespace kestrel::lineview {

namespace {

// Opens the file, checks through the descriptor that it is a regular file, reads at most this many
// bytes and keeps what comes before the first line end.
constexpr std::size_t MOST_BYTES = 4096;

}  // namespace

Expected<Password, std::string> ReadPasswordFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen()) {
        return "cannot open " + path + ": " + std::strerror(errno);
    }
    struct stat facts {};
    if (::fstat(fd.Get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return path + " is not a regular file";
    }
    std::string text(MOST_BYTES, '\0');
    std::size_t filled = 0;
    // A read may return fewer bytes than asked or be interrupted, so it is repeated until the
    // buffer is full or the file ends.
    while (filled < text.size()) {
        const ssize_t got = ::read(fd.Get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return "cannot read " + path + ": " + std::strerror(errno);
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    // Either character ends the line, so "abc\r\n" gives "abc" without a stray carriage return.
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) {
        text.resize(end);
    }
    // Mode 0640 or 0604 sets the flag, 0600 does not.
    return Password{std::move(text), (facts.st_mode & (S_IRGRP | S_IROTH)) != 0};
}

}  // namespace kestrel::lineview
