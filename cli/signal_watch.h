// Ctrl-C, SIGTERM and SIGHUP, handed to the main thread through a signalfd instead of a handler.
#pragma once

#include <signal.h>

#include <chrono>

namespace kestrel::cli {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread while it lives; threads started
// afterwards inherit the mask, so the signals are only ever taken here. Make it before any other
// thread.
class SignalWatch {
public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Waits up to timeout for one of the signals; true once one has come (and from then on).
    bool Wait(std::chrono::milliseconds timeout);
    bool Received() { return Wait(std::chrono::milliseconds(0)); }
    // Readable when a signal waits to be taken (-1 when none can be).
    int Fd() const { return m_fd; }
    // The signal waiting, taken (and counted as received); 0 when none waits.
    int Take();
    // The signal taken last, which is the one that stopped the run when one did; 0 before any.
    int StopSignal() const { return m_lastSignal; }

private:
    sigset_t m_signals;
    sigset_t m_oldMask;
    int m_fd = -1;
    bool m_received = false;
    int m_lastSignal = 0;
};

}  // namespace kestrel::cli
