// Ctrl-C, SIGTERM and SIGHUP, handed to the main thread through a signalfd instead of a handler.
#pragma once

#include <chrono>

#include "posix/quit_signal_fd.h"

namespace kestrel::cli {

// Blocks SIGINT, SIGTERM and SIGHUP while it lives (QuitSignalFd); make it before any other
// thread.
class SignalWatch {
public:
    // Waits up to timeout for one of the signals; true once one has come (and from then on).
    bool Wait(std::chrono::milliseconds timeout);
    bool Received() { return Wait(std::chrono::milliseconds(0)); }
    // Readable when a signal waits to be taken (-1 when none can be).
    int Fd() const { return m_quitSignals.Fd(); }
    // The signal waiting, taken (and counted as received); 0 when none waits.
    int Take();
    // The signal taken last, which is the one that stopped the run when one did; 0 before any.
    int StopSignal() const { return m_lastSignal; }

private:
    QuitSignalFd m_quitSignals;
    bool m_received = false;
    int m_lastSignal = 0;
};

}  // namespace kestrel::cli
