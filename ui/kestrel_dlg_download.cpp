// The Download command: reset the rows, find the devices, lock the window, start the downloads.
#include "engine/messages.h"
#include "engine/state_text.h"
#include "kestrel_dlg.h"
#include "resource_ids.h"

namespace kestrel {

namespace {

constexpr std::chrono::milliseconds THREAD_START_SPACING{200};

}  // namespace

void CKestrelDlg::OnDownload() {
    // The seven controls stay locked until every thread of the last Download has returned, so
    // this refusal only guards callers that bypass the button.
    if (m_threads.AnyRunning()) {
        return;
    }
    m_threads.JoinAll();
    for (int row = 0; row < MAX_DEVICES; ++row) {
        m_downloaded[row] = 0;
        m_stateText[row] = READY_TEXT;
    }
    UpdateData(false);
    ClearRecord(g_deviceRecords[0]);
    m_run = std::make_unique<WindowRun>();
    std::vector<std::string> imagePaths;
    for (const ImageSlot& slot : Slots()) {
        if (slot.path.empty()) {
            break;
        }
        imagePaths.push_back(slot.path);
    }
    m_history.StartRun(std::move(imagePaths));
    const int found = m_devices.FindDevices(*this, g_deviceRecords);
    if (m_calls.IsShutDown()) {
        // The window was closed while discovery's box was up.
        EndRun(true);
        return;
    }
    m_run->AddDevices(g_deviceRecords, found, m_devices.ListDevices(), m_devices.Links());
    if (found == 0) {
        m_run->Log().AddError(NO_DEVICE_ROW, std::string(TEXT_NO_DEVICE));
        EndRun(false);
        ApplicationMessageBox(TEXT_NO_DEVICE);
        return;
    }
    EnableDownloadControls(false);
    bool everyThreadStarted = true;
    for (int device = 0; device < found; ++device) {
        DeviceRecord& record = g_deviceRecords[device];
        FillRecord(record, device, *this);
        if (!m_threads.Start(record, m_run->Links(), m_pacer, m_run.get())) {
            everyThreadStarted = false;
        }
        m_pacer.Pause(THREAD_START_SPACING, std::stop_token());
    }
    if (!everyThreadStarted) {
        ApplicationMessageBox(TEXT_DOWNLOAD_NOT_STARTED);
        // No tick may ever come for a device that never started, so the unlock is watched here.
        UnlockWhenDownloadsEnd();
    }
}

}  // namespace kestrel
