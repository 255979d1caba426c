// The length before the append is the point every failure returns the file to.
#include "posix/append_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kestrel {

bool AppendEntry(int fd, std::string_view entry, const EntryWriter& write) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        return false;
    }
    const off_t oldLength = facts.st_size;
    std::string text;
    if (oldLength > 0) {
        char last = '\0';
        if (::pread(fd, &last, 1, oldLength - 1) != 1) {
            return false;
        }
        if (last != '\n') {
            text = "\n";
        }
    }
    text += entry;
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

}  // namespace kestrel
