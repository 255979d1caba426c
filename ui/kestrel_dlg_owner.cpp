// The main window as the downloads' owner: boxes, timers and bars, reached from download threads.
#include <QProgressBar>

#include "kestrel_dlg.h"

namespace kestrel {

namespace {

constexpr std::chrono::milliseconds MONITOR_PERIOD{500};

}  // namespace

void CKestrelDlg::ErrorBox(int row, std::string_view text, std::string_view title) {
    if (m_run) {
        m_run->Log().AddError(row, std::string(text));
    }
    m_calls.RunAndWait([this, text = std::string(text), title = std::string(title)] {
        MessageBox(text, title, QMessageBox::Critical);
    });
}

void CKestrelDlg::ApplicationBox(int row, std::string_view text) {
    if (m_run) {
        m_run->Log().AddError(row, std::string(text));
    }
    m_calls.RunAndWait([this, text = std::string(text)] { ApplicationMessageBox(text); });
}

void CKestrelDlg::StartMonitorTimer(std::uint32_t timerId) {
    if (m_run) {
        m_run->Log().MarkStarted(static_cast<int>(timerId - TIMER_ID_BASE));
    }
    m_calls.Post([this, timerId] { SetTimer(timerId, MONITOR_PERIOD); });
}

void CKestrelDlg::ResetProgressBar(int row) {
    m_calls.RunAndWait([this, row] { SetBarPosition(row, 0); });
}

void CKestrelDlg::SetBarPosition(int row, std::uint32_t position) {
    if (row < 0 || row >= MAX_DEVICES || m_progress[row] == nullptr) {
        return;
    }
    // The bar's range ends at 100; a larger position shows as a full bar.
    m_progress[row]->setValue(static_cast<int>(std::min<std::uint32_t>(position, 100)));
}

}  // namespace kestrel
