// A short write is not a failure: the rest is written after it.
#include "posix/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace kestrel {

bool WriteAll(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace kestrel
