// Keeps a write to a pipe whose reader has gone from ending the process.
#pragma once

#include <signal.h>

namespace kestrel {

// While it lives, SIGPIPE is blocked in this thread (the write then fails with EPIPE); a SIGPIPE
// raised meanwhile is taken before the thread's mask is restored.
class SigpipeBlock {
public:
    SigpipeBlock();
    ~SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t m_oldMask;
    bool m_wasPending = false;
};

}  // namespace kestrel
