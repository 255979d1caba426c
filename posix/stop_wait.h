// Waiting on a descriptor in a way that a stop request cuts short at once.
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>

#include "posix/event_fd.h"

namespace kestrel {

enum class WaitOutcome { Ready, TimedOut, Stopped, Failed };

struct WaitResult {
    WaitOutcome outcome = WaitOutcome::Failed;
    short revents = 0;  // what the descriptor reported, when Ready
};

// An eventfd that the stop request signals for as long as this lives, polled beside the descriptor
// waited on. Made once, it serves any number of waits.
class StopWake {
public:
    explicit StopWake(std::stop_token stop);
    StopWake(const StopWake&) = delete;
    StopWake& operator=(const StopWake&) = delete;

    // False when no eventfd could be made: no wait can then be cut short, so none is made.
    bool IsOpen() const { return m_event.IsOpen(); }
    // Waits until fd reports one of events (or an error or hang-up), the timeout passes (none:
    // no limit) or the stop is requested. A negative fd waits for the timeout or the stop alone.
    WaitResult Wait(int fd, short events, std::optional<std::chrono::milliseconds> timeout) const;

private:
    struct Signal {
        const EventFd* event;
        void operator()() const { event->Signal(); }
    };

    std::stop_token m_stop;
    EventFd m_event;
    // After the eventfd it signals, so that it is gone before the eventfd is closed.
    std::stop_callback<Signal> m_onStop;
};

// One wait, with a wake of its own: until fd reports one of events (or an error or hang-up), or
// until the stop is requested.
WaitOutcome WaitUntilReady(int fd, short events, std::stop_token stop);

}  // namespace kestrel
