// Blocks SIGPIPE per thread and per write, so that nothing process-wide is changed.
#include "device/sigpipe_block.h"

#include <pthread.h>

#include <ctime>

namespace kestrel {

namespace {

// Blocks SIGPIPE in the constructing thread and undoes it in the destructor, which must therefore
// run in that same thread.
sigset_t SigpipeSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool SigpipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeBlock::SigpipeBlock() {
    const sigset_t set = SigpipeSet();
    pthread_sigmask(SIG_BLOCK, &set, &m_oldMask);
    m_wasPending = SigpipePending();
}

SigpipeBlock::~SigpipeBlock() {
    // A signal that was already pending before the block is left pending, since it does not belong
    // to this write.
    if (!m_wasPending && SigpipePending()) {
        const sigset_t set = SigpipeSet();
        // A zero timeout makes sigtimedwait() return at once instead of waiting.
        const timespec noWait{};
        sigtimedwait(&set, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}

}  // namespace kestrel
