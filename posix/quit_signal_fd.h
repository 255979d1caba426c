// The quit signals taken from a signalfd instead of a handler, so that none interrupts a thread
// at an arbitrary point: each front end reads them on its main thread.
#pragma once

#include <signal.h>

#include "unique_fd.h"

namespace kestrel {

// Blocks the quit signals in the calling thread while it lives; threads started afterwards
// inherit the mask, so the signals are only ever taken here. Make it before any other thread.
// When no signalfd can be had, the signals keep their default action.
class QuitSignalFd {
public:
    QuitSignalFd();
    // Takes what came meanwhile, so that unblocking does not end the process after all.
    ~QuitSignalFd();
    QuitSignalFd(const QuitSignalFd&) = delete;
    QuitSignalFd& operator=(const QuitSignalFd&) = delete;

    // Readable (non-blocking) when a signal waits to be taken; -1 when none can be.
    int Fd() const { return m_fd.Get(); }
    // The number of the signal waiting, taken; 0 when none waits.
    int Take();

private:
    sigset_t m_oldMask;
    UniqueFd m_fd;
};

}  // namespace kestrel
