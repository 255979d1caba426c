// The eventfd counter: a write adds, a read takes the whole count.
#include "posix/event_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace kestrel {

EventFd::EventFd() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void EventFd::Signal() const {
    const std::uint64_t one = 1;
    // A full counter still leaves the descriptor readable, so a failed write loses nothing.
    [[maybe_unused]] const auto written = ::write(m_fd.Get(), &one, sizeof one);
}

void EventFd::Drain() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto taken = ::read(m_fd.Get(), &count, sizeof count);
}

}  // namespace kestrel
