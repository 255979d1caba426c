// Quit signals read through a signalfd, so no handler runs at an arbitrary point of any thread.
#include "quit_signals.h"

#include <QApplication>
#include <QSocketNotifier>

#include "kestrel_dlg.h"

namespace kestrel {

QuitSignals::QuitSignals() = default;
QuitSignals::~QuitSignals() = default;

void QuitSignals::CloseMainWindowOnSignal() {
    if (m_quitSignals.Fd() < 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_quitSignals.Fd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        while (const int received = m_quitSignals.Take()) {
            if (m_stopSignal == 0) {
                m_stopSignal = received;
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
