// The window on a production line: Download starts a watch whose units take their rows as their
// devices are plugged in; each row keeps its unit's last words, in the colour of its result, until
// the next unit starts on it, and shows when its device has left.
#include <chrono>
#include <string>

#include "device/device_name.h"
#include "engine/messages.h"
#include "kestrel_dlg.h"
#include "kestrel_templates.h"
#include "report/unit_record.h"
#include "resource_ids.h"

namespace kestrel {

void CKestrelDlg::SetHandsFree(bool handsFree) {
    m_handsFree = handsFree;
    UpdateWatchMenu();
}

void CKestrelDlg::UpdateWatchMenu() {
    if (m_handsFreeItem == nullptr) {
        return;
    }
    m_handsFreeItem->setChecked(m_handsFree);
    m_handsFreeItem->setEnabled(!m_watch);
    m_stopWatchingItem->setEnabled(m_watch && m_watch->Taking());
}

void CKestrelDlg::StartWatch(report::ImageCheck images) {
    const std::optional<DeviceAccessOptions>& forms = m_devices.Options();
    auto events = forms ? ArrivalEvents::Open(*forms)
                        : Expected<ArrivalEvents, std::string>(std::string(TEXT_NO_ARRIVALS));
    if (!events) {
        ApplicationMessageBox(Filled(TEXT_LINE_NOT_WATCHED, {events.error()}));
        return;
    }
    m_arrivalEvents.emplace(std::move(*events));
    BeginRun();
    const std::shared_ptr<const HeldImages> held = images.held;
    m_history.StartRun(std::move(images));
    m_watch = std::make_unique<run::LineWatch>(
        run::LineWatchParts{*m_run, g_deviceRecords, m_devices, *m_arrivalEvents, m_pacer, held,
                            *this, m_delivery.Line().station},
        std::nullopt, run::WatchRows::HeldUntilGone, m_placeCounts);
    m_arrivalNotifier =
        std::make_unique<QSocketNotifier>(m_watch->EventFd(), QSocketNotifier::Read, this);
    connect(m_arrivalNotifier.get(), &QSocketNotifier::activated, this,
            [this] { OnWatchEvents(); });
    EnableDownloadControls(false);
    UpdateWatchMenu();
    ShowRowDevices({});
    m_watch->OnEvents();
}

void CKestrelDlg::OnWatchEvents() {
    if (m_watch) {
        m_watch->OnEvents();
        EndWatchWhenDone();
    }
}

void CKestrelDlg::OnStopWatching() {
    if (m_watch) {
        m_watch->StopTaking();
        UpdateWatchMenu();
        EndWatchWhenDone();
    }
}

void CKestrelDlg::EndWatchWhenDone() {
    if (m_watch && m_watch->Done()) {
        EndWatch();
        UnlockWhenDownloadsEnd();
    }
}

void CKestrelDlg::EndWatch() {
    if (!m_watch) {
        return;
    }
    m_runTick.stop();
    m_arrivalNotifier.reset();
    m_returnNotifier.reset();
    m_watch->Finish();
    m_placeCounts = m_watch->Counts();
    m_watch.reset();
    m_endedRun = std::move(m_run);
    m_arrivalEvents.reset();
    m_history.EndWatch();
    UpdateWatchMenu();
}

bool CKestrelDlg::RowDeviceLeft(int row) const {
    return m_watch && row >= 0 && row < MAX_DEVICES && m_rowDeviceLeft[row];
}

void CKestrelDlg::OnUnitStarted(int /*unit*/, int row, const DeviceEntry& device) {
    m_rowDeviceLeft[row] = false;
    ClearRowResult(row);
    ShowRowDevice(row, &device);
}

void CKestrelDlg::OnUnitEnded(const run::UnitEnd& end) {
    m_history.AppendUnit(end);
    const int row = end.device.run.row;
    if (row >= 0 && row < MAX_DEVICES) {
        m_rowResult[row] = end.device.verdict.ok ? RowResult::Passed : RowResult::Failed;
        ShowRowLook(row);
    }
    // The place's counts have changed, and a place may have been on any row.
    for (int each = 0; each < MAX_DEVICES; ++each) {
        ShowRowToolTip(each);
    }
}

void CKestrelDlg::OnLeftAlone(const DeviceEntry& device) {
    const std::string text = Filled(TEXT_LEFT_ALONE, {DeviceName(device)});
    m_calls.Post([this, text] { ApplicationMessageBox(text); });
}

void CKestrelDlg::OnWaiting(const DeviceEntry& /*device*/) {
    // Every row shows a unit: the device is written once a row is free, which the rows show.
}

void CKestrelDlg::OnDownloadStopped(const run::ReplyStop& /*stop*/) {
    // A row the reply limit stopped shows it at its end, from the run.
}

void CKestrelDlg::OnImageChanged(const std::string& path) {
    const std::string text = Filled(TEXT_LINE_IMAGE_CHANGED, {path}).append(TEXT_CHECK_ANEW);
    m_calls.Post([this, text] { ApplicationMessageBox(text); });
}

void CKestrelDlg::OnDeviceLeft(int row) {
    m_rowDeviceLeft[row] = true;
    m_rowLeftAt[row] = std::chrono::system_clock::now();
    ShowRowLook(row);
    ShowRowToolTip(row);
    CloseBoxesTagged(row);
}

void CKestrelDlg::OnRowFreed(int row) {
    // A unit unplugged before its row's last tick shows its end now, and no later tick shows it
    // again.
    const std::uint32_t timerId = TIMER_ID_BASE + static_cast<std::uint32_t>(row);
    if (IsTimerRunning(timerId)) {
        OnTimer(timerId);
    }
    KillTimer(timerId);
    // Its words stay until the next unit starts here, so that an operator who unplugs first
    // still reads them.
    if (!m_rowLeftAt[row]) {
        m_rowLeftAt[row] = std::chrono::system_clock::now();
    }
    ShowRowLook(row);
    ShowRowToolTip(row);
}

void CKestrelDlg::ClearRowResult(int row) {
    m_rowResult[row] = RowResult::None;
    m_rowLeftAt[row].reset();
    ShowRowLook(row);
}

void CKestrelDlg::ShowRowLook(int row) {
    if (QWidget* stateText = GetDlgItem(STATE_IDS[row])) {
        ShowRowResult(*stateText, m_rowResult[row], m_rowLeftAt[row].has_value());
    }
}

const run::PlaceCounts& CKestrelDlg::PlaceCountsShown() const {
    return m_watch ? m_watch->Counts() : m_placeCounts;
}

void CKestrelDlg::OnDeviceRootGone(const std::string& deviceRoot) {
    const std::string text = Filled(TEXT_DEVICE_ROOT_GONE, {deviceRoot});
    m_calls.Post([this, text] { ApplicationMessageBox(text); });
}

}  // namespace kestrel
