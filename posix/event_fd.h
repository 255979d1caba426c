// An eventfd, closed when it goes: any thread signals it, the thread that polls it drains it.
#pragma once

#include "posix/unique_fd.h"

namespace kestrel {

class EventFd {
public:
    // Non-blocking and closed on exec; IsOpen() is false when none could be made.
    EventFd();

    bool IsOpen() const { return m_fd.IsOpen(); }
    int Get() const { return m_fd.Get(); }
    // Any thread: makes the descriptor readable until it is drained.
    void Signal() const;
    // Takes every signal so far, so that the next poll waits again.
    void Drain() const;

private:
    UniqueFd m_fd;
};

}  // namespace kestrel
