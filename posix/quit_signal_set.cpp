// The one list of quit signals.
#include "posix/quit_signal_set.h"

namespace kestrel {

sigset_t QuitSignalSet() {
    sigset_t quitSet;
    sigemptyset(&quitSet);
    sigaddset(&quitSet, SIGINT);
    sigaddset(&quitSet, SIGTERM);
    sigaddset(&quitSet, SIGHUP);
    return quitSet;
}

}  // namespace kestrel
