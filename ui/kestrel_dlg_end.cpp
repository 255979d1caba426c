// The main window's end: Escape and the close box ask before they stop a bench at work, a quit
// signal does not; every end stops and joins the downloads first.
#include <string_view>

#include "engine/messages.h"
#include "kestrel_dlg.h"
#include "run/ticks_and_limits.h"

namespace kestrel {

bool CKestrelDlg::DownloadsRunning() const {
    // A watch that writes no device has nothing to lose: it just ends.
    return (m_run && m_run->AnyRunning()) || AnyDeviceBusy();
}

void CKestrelDlg::OnCancel() {
    if (!DownloadsRunning()) {
        TemplateDialog::OnCancel();
        return;
    }
    // Asked once: a second Escape brings the open question forward.
    if (m_stopQuestion) {
        m_stopQuestion->raise();
        m_stopQuestion->activateWindow();
        return;
    }
    m_stopQuestion = AskLeavingWindowRunning(TEXT_STOP_QUESTION, ApplicationTitle().toStdString(),
                                             [this] { TemplateDialog::OnCancel(); });
}

void CKestrelDlg::CloseWithoutAsking(int stopSignal) {
    // As a close of the shown window ends it; one that has ended, or not yet shown, stays so.
    if (isVisible()) {
        m_stopSignal = stopSignal;
        TemplateDialog::OnCancel();
    }
}

void CKestrelDlg::done(int result) {
    StopDownloads();
    RememberBench();
    TemplateDialog::done(result);
}

void CKestrelDlg::StopDownloads() {
    if (m_watch) {
        m_watch->Interrupt();
    }
    const bool interrupted = m_run && m_run->Interrupt();
    m_calls.Shutdown();
    CloseOwnedDialogs();
    // The boxes the downloads waited in are gone: their threads can be joined now.
    EndWatch();
    EndRun(interrupted);
    for (int row = 0; row < MAX_DEVICES; ++row) {
        KillTimer(TIMER_ID_BASE + static_cast<std::uint32_t>(row));
    }
}

void CKestrelDlg::BeginRun() {
    m_endedRun.reset();
    m_run = std::make_unique<run::DownloadRun>(WINDOW_PROGRAM_NAME, m_pacer.PaceFactor(),
                                               m_replyTimeoutSeconds, *this);
    m_returnNotifier =
        std::make_unique<QSocketNotifier>(m_run->ReturnsFd(), QSocketNotifier::Read, this);
    connect(m_returnNotifier.get(), &QSocketNotifier::activated, this, [this] { OnRunTick(); });
    m_runTick.start(run::FRONT_END_TICK);
    if (run::LineFeed* feed = m_delivery.Feed()) {
        m_run->FeedLine(*feed);
    }
}

void CKestrelDlg::EndRun(bool interrupted) {
    if (m_run) {
        m_runTick.stop();
        m_returnNotifier.reset();
        m_run->Join();
        const report::RunOutcome outcome = m_run->Judge(Slots(), interrupted);
        // Queued before the report, behind the images' hash, as the watch's units are.
        m_run->KeepDeviceRecords(m_delivery.Line().station);
        m_history.EndRun(m_run->End(outcome, m_stopSignal));
        m_endedRun = std::move(m_run);
    }
}

}  // namespace kestrel
