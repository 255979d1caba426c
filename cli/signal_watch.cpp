// Waiting for a quit signal on the main thread, with a time limit.
#include "cli/signal_watch.h"

#include <poll.h>

namespace kestrel::cli {

bool SignalWatch::Wait(std::chrono::milliseconds timeout) {
    if (m_received) {
        return true;
    }
    pollfd watched{Fd(), POLLIN, 0};
    // Without a descriptor poll only waits out the time.
    if (poll(&watched, Fd() < 0 ? 0 : 1, static_cast<int>(timeout.count())) > 0) {
        Take();
    }
    return m_received;
}

int SignalWatch::Take() {
    const int signal = m_quitSignals.Take();
    if (signal != 0) {
        m_received = true;
        m_lastSignal = signal;
    }
    return signal;
}

}  // namespace kestrel::cli
