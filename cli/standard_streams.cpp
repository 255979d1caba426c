// Descriptors checked with fcntl; writes with fwrite, whose failure is a result, not an exception.
#include "cli/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kestrel::cli {

void GuardStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() gives the lowest free number: this one.
            [[maybe_unused]] const int occupied = ::open("/dev/null", O_RDONLY);
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

bool WriteText(std::FILE* out, std::string_view text) {
    const bool written =
        std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    if (!written) {
        std::clearerr(out);
    }
    return written;
}

}  // namespace kestrel::cli
