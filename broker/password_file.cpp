// Read through an fd that is never a FIFO's, so that no writer can hold the start.
#include "broker/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/unique_fd.h"

namespace kestrel {

namespace {

// Far above any password; a file larger than this is not a password file.
constexpr std::size_t MAX_PASSWORD_FILE = 64 * 1024;

std::string CannotRead(const std::string& path, const std::string& why) {
    return "the broker password file '" + path + "' cannot be read: " + why;
}

}  // namespace

Expected<BrokerPassword, std::string> ReadPasswordFile(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer; the type
    // check below then refuses it.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat facts {};
    // fstat asks about the open descriptor, not the path, so the file checked is the file read
    // even if the path is replaced meanwhile.
    if (!fd.IsOpen() || ::fstat(fd.Get(), &facts) != 0) {
        return CannotRead(path, std::strerror(errno));
    }
    if (!S_ISREG(facts.st_mode)) {
        return CannotRead(path, "it is not a regular file");
    }
    if (static_cast<std::size_t>(facts.st_size) > MAX_PASSWORD_FILE) {
        return CannotRead(path, "it is too large to be a password file");
    }
    // The size from fstat bounds the read: bytes added later are left out, and a file that shrinks
    // ends the loop early and is trimmed by the resize.
    std::string text(static_cast<std::size_t>(facts.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
        // A signal broke off the read before any byte came, so it is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return CannotRead(path, std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    BrokerPassword read;
    // Without a line end, find gives npos and the whole text is taken. "abc\r\nx" gives "abc\r",
    // then "abc".
    read.password = text.substr(0, text.find('\n'));
    if (read.password.ends_with('\r')) {
        read.password.pop_back();
    }
    if (read.password.empty()) {
        return CannotRead(path, "its first line is empty");
    }
    // Mode 0640 sets the warning, 0600 does not; the password is returned either way.
    if ((facts.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        read.warning = "the broker password file '" + path +
                       "' can be read by others than its owner: chmod 600 it";
    }
    return read;
}

}  // namespace kestrel
