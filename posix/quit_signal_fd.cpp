// signalfd over a blocked mask: a signal waits in the descriptor until its reader takes it.
#include "posix/quit_signal_fd.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "posix/quit_signal_set.h"

namespace kestrel {

QuitSignalFd::QuitSignalFd() {
    const sigset_t quitSet = QuitSignalSet();
    pthread_sigmask(SIG_BLOCK, &quitSet, &m_oldMask);
    m_fd.Reset(signalfd(-1, &quitSet, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!m_fd.IsOpen()) {
        pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
    }
}

QuitSignalFd::~QuitSignalFd() {
    if (m_fd.IsOpen()) {
        while (Take() != 0) {
        }
        m_fd.Reset();
        pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
    }
}

int QuitSignalFd::Take() {
    signalfd_siginfo info;
    if (!m_fd.IsOpen() ||
        read(m_fd.Get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
        return 0;
    }
    return static_cast<int>(info.ssi_signo);
}

}  // namespace kestrel
