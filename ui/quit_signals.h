// Ctrl-C, SIGTERM and SIGHUP close the main window at once, without the question its close box
// asks while downloads run, so that downloads stop and the demo's device root is removed. Made
// first in main, before any thread starts: it blocks the signals in every thread and takes them
// from a signalfd on the window's thread instead.
#pragma once

#include <memory>

#include "posix/quit_signal_fd.h"

class QSocketNotifier;

namespace kestrel {

class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Once the application exists: from now on either signal closes the main window.
    void CloseMainWindowOnSignal();
    // The first quit signal taken; 0 while none has come.
    int StopSignal() const { return m_stopSignal; }

private:
    QuitSignalFd m_quitSignals;
    int m_stopSignal = 0;
    // Goes before the descriptor it watches.
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace kestrel
