// Non-blocking descriptors and a poll() that a stop request interrupts, so no call hangs for good.
#include "device/fifo_link_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "device/fifo_result.h"
#include "engine/constants.h"
#include "posix/sigpipe_block.h"
#include "posix/stop_wait.h"

namespace kestrel {

namespace {

std::optional<int> OpenFlagsFor(const std::string& pipePath) {
    const auto slash = pipePath.find_last_of('/');
    const std::string_view name =
        std::string_view(pipePath).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name == PIPE_OUT_NAME) {
        return O_WRONLY;
    }
    if (name == PIPE_IN_NAME) {
        return O_RDONLY;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PipeHandle> FifoLinkBackend::Open(const std::string& pipePath, std::stop_token stop) {
    const auto access = OpenFlagsFor(pipePath);
    if (!access) {
        return std::nullopt;
    }
    while (!stop.stop_requested()) {
        const int fd = ::open(pipePath.c_str(), *access | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            return PipeHandle{fd};
        }
        if (ResultOfErrno(errno) != FifoResult::Interrupted) {
            break;
        }
    }
    return std::nullopt;
}

void FifoLinkBackend::Write(PipeHandle pipe, std::span<const std::uint8_t> bytes,
                            std::stop_token stop) {
    BlockSigpipeInThisThread();
    if (bytes.empty()) {
        [[maybe_unused]] const auto written = ::write(pipe.value, bytes.data(), 0);
        return;
    }
    while (!bytes.empty()) {
        const auto written = ::write(pipe.value, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        const FifoResult result = ResultOfErrno(errno);
        if (result == FifoResult::Interrupted) {
            continue;
        }
        if (result != FifoResult::WouldBlock ||
            WaitUntilReady(pipe.value, POLLOUT, stop) != WaitOutcome::Ready) {
            return;
        }
    }
}

std::optional<std::size_t> FifoLinkBackend::Read(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                                 std::stop_token stop) {
    if (buffer.empty()) {
        return 0;
    }
    for (;;) {
        const auto count = ::read(pipe.value, buffer.data(), buffer.size());
        if (count > 0) {
            return static_cast<std::size_t>(count);
        }
        if (count == 0) {
            return std::nullopt;  // no writer: the device side has gone
        }
        const FifoResult result = ResultOfErrno(errno);
        if (result == FifoResult::Interrupted) {
            continue;
        }
        if (result != FifoResult::WouldBlock ||
            WaitUntilReady(pipe.value, POLLIN, stop) != WaitOutcome::Ready) {
            return std::nullopt;
        }
    }
}

void FifoLinkBackend::Close(PipeHandle pipe) {
    ::close(pipe.value);
}

}  // namespace kestrel
