// The thread's signal mask, changed once per thread.
#include "posix/sigpipe_block.h"

#include <pthread.h>
#include <signal.h>

namespace kestrel {

void BlockSigpipeInThisThread() {
    thread_local const bool blocked = [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
    }();
    static_cast<void>(blocked);
}

}  // namespace kestrel
