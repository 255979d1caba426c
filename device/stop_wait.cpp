// A poll() on the descriptor and on an eventfd that the stop request signals.
#include "device/stop_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "device/fifo_result.h"
#include "posix/unique_fd.h"

namespace kestrel {

WaitOutcome WaitUntilReady(int fd, short events, std::stop_token stop) {
    const UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.IsOpen()) {
        return WaitOutcome::Failed;
    }
    // Runs at once when the stop was already requested, so the poll returns straight away.
    const std::stop_callback onStop(stop, [&wake] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake.Get(), &one, sizeof one);
    });
    std::array<pollfd, 2> fds{{{fd, events, 0}, {wake.Get(), POLLIN, 0}}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) >= 0) {
            break;
        }
        if (ResultOfErrno(errno) != FifoResult::Interrupted) {
            return WaitOutcome::Failed;
        }
    }
    if (stop.stop_requested()) {
        return WaitOutcome::Stopped;
    }
    return (fds[0].revents & POLLNVAL) ? WaitOutcome::Failed : WaitOutcome::Ready;
}

}  // namespace kestrel
