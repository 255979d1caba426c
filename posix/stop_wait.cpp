// A poll() on the descriptor and on an eventfd that the stop request signals.
#include "posix/stop_wait.h"

#include <poll.h>

#include <array>
#include <cerrno>

namespace kestrel {

// The callback runs at once when the stop was already requested, so a wait returns straight away.
StopWake::StopWake(std::stop_token stop)
    : m_stop(std::move(stop)), m_onStop(m_stop, Signal{&m_event}) {}

WaitResult StopWake::Wait(int fd, short events,
                          std::optional<std::chrono::milliseconds> timeout) const {
    if (!IsOpen()) {
        return {WaitOutcome::Failed};
    }
    std::array<pollfd, 2> fds{{{fd, events, 0}, {m_event.Get(), POLLIN, 0}}};
    const int timeoutMs = timeout ? static_cast<int>(timeout->count()) : -1;
    int ready = 0;
    while ((ready = ::poll(fds.data(), fds.size(), timeoutMs)) < 0) {
        if (errno != EINTR) {
            return {WaitOutcome::Failed};
        }
    }
    if (m_stop.stop_requested()) {
        return {WaitOutcome::Stopped};
    }
    if (fds[0].revents & POLLNVAL) {
        return {WaitOutcome::Failed};
    }
    return {fds[0].revents != 0 ? WaitOutcome::Ready : WaitOutcome::TimedOut, fds[0].revents};
}

WaitOutcome WaitUntilReady(int fd, short events, std::stop_token stop) {
    return StopWake(std::move(stop)).Wait(fd, events, std::nullopt).outcome;
}

}  // namespace kestrel
