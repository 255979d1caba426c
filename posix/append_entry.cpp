// The length before the append is the point every failure returns the file to.
#include "posix/append_entry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kestrel {

namespace {

// Held while one entry is appended: another program appending to the same log (a second window)
// waits, so that cutting back a failed entry never cuts away one of its own.
class AppendLock {
public:
    explicit AppendLock(int fd) : m_fd(fd) {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;
    ~AppendLock() { ::flock(m_fd, LOCK_UN); }

private:
    int m_fd;
};

}  // namespace

bool AppendEntry(int fd, std::string_view entry, const EntryWriter& write) {
    const AppendLock lock(fd);
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        return false;
    }
    const off_t oldLength = facts.st_size;
    std::string text;
    text.reserve(entry.size() + 1);
    if (oldLength > 0) {
        char last = '\0';
        if (::pread(fd, &last, 1, oldLength - 1) != 1) {
            return false;
        }
        if (last != '\n') {
            text.push_back('\n');
        }
    }
    text.append(entry);
    // One write for the line end and the entry, so that no other appender comes between them.
    if (write(fd, text) && ::fdatasync(fd) == 0) {
        return true;
    }
    const int failure = errno;
    while (::ftruncate(fd, oldLength) != 0 && errno == EINTR) {
    }
    errno = failure;
    return false;
}

bool WriteEntryInPlace(int fd, std::string_view entry) {
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat facts {};
    const bool appending = flags != -1 && (flags & O_APPEND) != 0;
    const off_t start =
        appending ? (::fstat(fd, &facts) == 0 ? facts.st_size : -1) : ::lseek(fd, 0, SEEK_CUR);
    if (start < 0) {
        return false;
    }
    if (WriteAll(fd, entry) && ::fdatasync(fd) == 0) {
        return true;
    }
    const int failure = errno;
    while (::ftruncate(fd, start) != 0 && errno == EINTR) {
    }
    if (!appending) {
        ::lseek(fd, start, SEEK_SET);
    }
    errno = failure;
    return false;
}

}  // namespace kestrel
