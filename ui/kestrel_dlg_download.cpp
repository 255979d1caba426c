// The Download command: refuse slots it would skip or files it would not send, reset the rows,
// find the devices, lock the window, start the downloads.
#include <algorithm>
#include <string>
#include <vector>

#include "device/device_name.h"
#include "elided_label.h"
#include "engine/image_file.h"
#include "engine/messages.h"
#include "engine/state_text.h"
#include "kestrel_dlg.h"
#include "report/image_check.h"
#include "resource_ids.h"
#include "run/port_rows.h"

namespace kestrel {

namespace {

// Slot numbers as the operator counts them: 1 is the top slot.
std::string SlotNumbers(const std::vector<int>& indexes) {
    std::string text;
    for (std::size_t index = 0; index < indexes.size(); ++index) {
        if (index > 0) {
            text += index + 1 == indexes.size() ? std::string(TEXT_LAST_LIST_SEPARATOR) : ", ";
        }
        text += std::to_string(indexes[index] + 1);
    }
    return text;
}

// Why a Download with these filled slots after an empty one starts nothing.
std::string SlotsNotSentText(const ImageSlots& imageSlots, const std::vector<int>& notSent) {
    int firstEmpty = 0;
    while (!imageSlots[firstEmpty].path.empty()) {
        ++firstEmpty;
    }
    const std::string empty = std::to_string(firstEmpty + 1);
    return Filled(notSent.size() == 1 ? TEXT_SLOT_NOT_SENT : TEXT_SLOTS_NOT_SENT,
                  {SlotNumbers(notSent), empty, empty});
}

}  // namespace

void CKestrelDlg::OnDownload() {
    // The seven controls stay locked until every thread of the last Download has returned, so
    // this refusal only guards callers that bypass the button.
    if (m_run && m_run->AnyRunning()) {
        return;
    }
    EndRun(false);
    // Nothing may be skipped unseen: a file after an empty slot is refused before any device.
    if (const std::vector<int> notSent = SlotsNotSent(m_slots); !notSent.empty()) {
        ApplicationMessageBox(SlotsNotSentText(m_slots, notSent));
        return;
    }
    std::vector<std::string> imagePaths;
    for (const ImageSlot& slot : Slots()) {
        if (slot.path.empty()) {
            break;
        }
        imagePaths.push_back(slot.path);
    }
    // Checked again, as kestrel-cli checks them, and held: a file changed since it was chosen is
    // refused here, and every device reads what was checked.
    report::ImageCheck images = report::HoldCheckedImages(imagePaths);
    if (images.refusal) {
        const std::optional<report::UnopenedFile> unopened = images.unopened;
        const std::string refusal = *images.refusal;
        LogRefusedDownload(std::move(images));
        if (unopened) {
            MessageBox(FileBoxText(TEXT_CANNOT_OPEN_FILE, unopened->path, unopened->whyNot),
                       TITLE_FILE_ERROR, QMessageBox::Critical);
        } else {
            ApplicationMessageBox(refusal);
        }
        return;
    }
    // No record may be lost: without its outbox, no device is touched.
    if (!StartDelivery()) {
        return;
    }
    RememberBench();
    for (int row = 0; row < MAX_DEVICES; ++row) {
        m_downloaded[row] = 0;
        m_stateText[row] = READY_TEXT;
        ClearRowResult(row);
    }
    UpdateData(false);
    ClearRecord(g_deviceRecords[0]);
    if (m_handsFree) {
        StartWatch(std::move(images));
        return;
    }
    BeginRun();
    const std::shared_ptr<const HeldImages> held = images.held;
    m_history.StartRun(std::move(images));
    const int found = m_devices.FindDevices(m_run->DiscoveryOwner(), g_deviceRecords);
    // A port without its device leaves its row at "Ready", and the run log names it as missing.
    m_run->AskFor({m_devices.Ports(), std::nullopt});
    if (m_calls.IsShutDown()) {
        // The window was closed while discovery's box was up.
        EndRun(true);
        return;
    }
    TellLeftAlone();
    if (m_calls.IsShutDown()) {
        EndRun(true);
        return;
    }
    if (found == 0) {
        const std::optional<DeviceAccessOptions>& forms = m_devices.Options();
        const std::string why = m_run->NoDevice(forms ? forms->deviceRoot : std::nullopt);
        EndRun(false);
        ApplicationMessageBox(why);
        return;
    }
    // A port without its device leaves its row ready; a device gone since discovery has none.
    const std::vector<report::RowDevice> rows = m_run->AddDevices(
        g_deviceRecords, found, m_devices.ListDevices(), m_devices.Links(), m_devices.Ports());
    ShowRowDevices(rows);
    EnableDownloadControls(false);
    m_startFailureShown = false;
    // The run has logged it; the returns descriptor tells when the starting has ended.
    m_run->StartDevices(m_pacer, held, [this](int /*row*/) {
        m_calls.Post([this] {
            if (!m_startFailureShown) {
                m_startFailureShown = true;
                ApplicationMessageBox(TEXT_DOWNLOAD_NOT_STARTED);
            }
        });
    });
}

void CKestrelDlg::LogRefusedDownload(report::ImageCheck images) {
    // The report kestrel-cli writes for the same files: the run's, ended before any device.
    run::DownloadRun refused(WINDOW_PROGRAM_NAME, m_pacer.PaceFactor(), m_replyTimeoutSeconds,
                             *this);
    refused.Report().images = std::move(images);
    m_history.LogRefused(refused.End(report::RunOutcome::ImageRefused, m_stopSignal));
}

void CKestrelDlg::ShowRowDevices(const std::vector<report::RowDevice>& devices) {
    for (int row = 0; row < MAX_DEVICES; ++row) {
        const auto device = std::find_if(devices.begin(), devices.end(),
                                         [row](const auto& each) { return each.row == row; });
        ShowRowDevice(row, device != devices.end() ? &device->device : nullptr);
    }
}

void CKestrelDlg::ShowRowDevice(int row, const DeviceEntry* device) {
    m_rowDevice[row] = device != nullptr ? std::optional(*device) : std::nullopt;
    ShowRowToolTip(row);
}

void CKestrelDlg::ShowRowToolTip(int row) {
    const std::optional<PortList>& ports = m_devices.Ports();
    std::string tip;
    std::string place;
    std::string port;
    if (m_rowDevice[row]) {
        tip = m_rowDevice[row]->form + ": " + DeviceName(*m_rowDevice[row]);
        place = run::PlaceName(ports, *m_rowDevice[row]);
        port = PortOf(*m_rowDevice[row]);
    } else if (ports && row < static_cast<int>(ports->Ports().size())) {
        port = ports->Ports()[static_cast<std::size_t>(row)];
        place = ports->Places()[static_cast<std::size_t>(row)];
        tip = Filled(TEXT_PORT_WITHOUT_DEVICE, {port});
    }
    const std::optional<run::PlaceCount> counts =
        place.empty() ? std::nullopt : PlaceCountsShown().Of(place);
    // A place is worth its line once it has a name of its own or units counted.
    if (counts) {
        tip +=
            "\n" + Filled(TEXT_ROW_PLACE_COUNTS, {place, run::CountText(*counts, UsedLanguage())});
    } else if (place != port) {
        tip += "\n" + Filled(TEXT_ROW_PLACE, {place});
    }
    if (m_rowLeftAt[row]) {
        tip += "\n" + Filled(TEXT_DEVICE_LEFT_AT, {run::LocalClockTime(*m_rowLeftAt[row])});
    }
    for (const int id : {STATE_IDS[row], PROGRESS_IDS[row], DOWNLOADED_IDS[row]}) {
        // An elided text keeps its own tip: the whole text.
        if (QWidget* control = GetDlgItem(id); dynamic_cast<ElidedLabel*>(control) == nullptr) {
            control->setToolTip(QString::fromStdString(tip));
        }
    }
}

void CKestrelDlg::TellLeftAlone() {
    std::string names;
    for (const DeviceEntry& device : m_devices.LeftAlone()) {
        names += (names.empty() ? "" : ", ") + DeviceName(device);
    }
    if (!names.empty()) {
        ApplicationMessageBox(Filled(TEXT_LEFT_ALONE, {names}));
    }
}

}  // namespace kestrel
