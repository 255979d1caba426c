// The main window as the downloads' owner: boxes, timers and bars, reached from download threads
// through the run's owner, which has logged them.
#include <QProgressBar>
#include <string>

#include "engine/messages.h"
#include "kestrel_dlg.h"
#include "run/ticks_and_limits.h"

namespace kestrel {

namespace {

// A download's box names its row after the caption, so that eight stacked boxes can be told
// apart; rows count from 1 at the top.
std::string BoxTitle(std::string_view caption, int row) {
    if (row == NO_DEVICE_ROW) {
        return std::string(caption);
    }
    return std::string(caption) + Filled(TEXT_ROW_BOX_TITLE_END, {std::to_string(row + 1)});
}

// A download's boxes leave the window usable, so that closing it stops every download whatever
// boxes are up; a box of the window's own commands blocks it as usual.
TemplateDialog::BoxMode BoxModeFor(int row) {
    return row == NO_DEVICE_ROW ? TemplateDialog::BoxMode::Modal
                                : TemplateDialog::BoxMode::Modeless;
}

}  // namespace

void CKestrelDlg::ErrorBox(int row, std::string_view text, std::string_view title) {
    m_calls.RunAndWait([this, row, text = std::string(text), title = BoxTitle(title, row)] {
        if (!RowDeviceLeft(row)) {
            MessageBox(text, title, QMessageBox::Critical, BoxModeFor(row), row);
        }
    });
}

void CKestrelDlg::ApplicationBox(int row, std::string_view text) {
    m_calls.RunAndWait([this, row, text = std::string(text)] {
        if (RowDeviceLeft(row)) {
            return;
        }
        MessageBox(text, BoxTitle(ApplicationTitle().toStdString(), row), QMessageBox::Warning,
                   BoxModeFor(row), row);
    });
}

void CKestrelDlg::StartMonitorTimer(std::uint32_t timerId) {
    m_calls.Post([this, timerId] { SetTimer(timerId, run::MONITOR_PERIOD); });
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
