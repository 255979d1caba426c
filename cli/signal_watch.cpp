// signalfd over a blocked mask: the signal waits in the descriptor until the main thread polls.
#include "cli/signal_watch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "posix/quit_signal_set.h"

namespace kestrel::cli {

SignalWatch::SignalWatch() {
    m_signals = QuitSignalSet();
    pthread_sigmask(SIG_BLOCK, &m_signals, &m_oldMask);
    m_fd = signalfd(-1, &m_signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0) {
        // Nothing could take them: leave the signals their default action.
        pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
    }
}

SignalWatch::~SignalWatch() {
    if (m_fd >= 0) {
        // Take what came meanwhile, so that unblocking does not end the process after all.
        signalfd_siginfo info;
        while (read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        close(m_fd);
    }
    pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
}

bool SignalWatch::Wait(std::chrono::milliseconds timeout) {
    if (m_received) {
        return true;
    }
    if (m_fd < 0) {
        poll(nullptr, 0, static_cast<int>(timeout.count()));
        return false;
    }
    pollfd watched{m_fd, POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(timeout.count())) > 0) {
        Take();
    }
    return m_received;
}

int SignalWatch::Take() {
    signalfd_siginfo info;
    if (m_fd < 0 || read(m_fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
        return 0;
    }
    m_received = true;
    m_lastSignal = static_cast<int>(info.ssi_signo);
    return m_lastSignal;
}

}  // namespace kestrel::cli
