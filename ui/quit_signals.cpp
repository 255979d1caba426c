// Quit signals read through a signalfd, so no handler runs at an arbitrary point of any thread.
#include "quit_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "kestrel_dlg.h"
#include "posix/quit_signal_set.h"

namespace kestrel {

QuitSignals::QuitSignals() {
    const sigset_t quitSet = QuitSignalSet();
    if (pthread_sigmask(SIG_BLOCK, &quitSet, nullptr) == 0) {
        m_signalFd = signalfd(-1, &quitSet, SFD_CLOEXEC | SFD_NONBLOCK);
    }
}

QuitSignals::~QuitSignals() {
    m_notifier.reset();
    if (m_signalFd >= 0) {
        close(m_signalFd);
    }
}

void QuitSignals::CloseMainWindowOnSignal() {
    if (m_signalFd < 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_signalFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        signalfd_siginfo received{};
        while (read(m_signalFd, &received, sizeof received) == sizeof received) {
            if (m_stopSignal == 0) {
                m_stopSignal = static_cast<int>(received.ssi_signo);
            }
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* mainWindow = dynamic_cast<CKestrelDlg*>(window)) {
                mainWindow->CloseWithoutAsking(m_stopSignal);
            }
        }
    });
}

}  // namespace kestrel
