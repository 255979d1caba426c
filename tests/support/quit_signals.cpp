// The quit signal set, listed.
#include "tests/support/quit_signals.h"

#include <signal.h>

#include "posix/quit_signal_set.h"

namespace kestrel::testing {

std::vector<int> QuitSignals() {
    const sigset_t quitSet = QuitSignalSet();
    std::vector<int> signals;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&quitSet, signal) == 1) {
            signals.push_back(signal);
        }
    }
    return signals;
}

}  // namespace kestrel::testing
