// The bench the window remembers: the slots put back at its start, with every file that changed
// since it was last used told, and the slots, ports and line options kept at each Download and at
// its end.
#include <QLineEdit>
#include <string>

#include "engine/messages.h"
#include "engine/name_field.h"
#include "kestrel_dlg.h"
#include "resource_ids.h"
#include "slot_change.h"

namespace kestrel {

namespace {

std::string ChangeToolTip(const std::string& change) {
    return Filled(TEXT_CHANGED_TOOL_TIP, {change});
}

}  // namespace

void CKestrelDlg::RecallBench() {
    if (m_bench == nullptr) {
        return;
    }
    if (const std::optional<std::string>& failure = m_bench->ReadFailure()) {
        ApplicationBoxLater(*failure);
        return;
    }
    std::string changed;
    bool anyFilled = false;
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        const RememberedSlot& remembered = m_bench->Recalled().imageSlots[slot];
        if (remembered.path.empty()) {
            continue;
        }
        // Noted before the path goes into its box, whose tool tip is made as it changes.
        if (std::optional<std::string> change = SlotChange(remembered)) {
            changed += Filled(TEXT_REMEMBERED_SLOT_CHANGE,
                              {std::to_string(slot + 1), remembered.path, *change});
            m_changedSlots[slot] = ChangedSlot{remembered.path, std::move(*change)};
        }
        ShowSlotPath(slot, remembered.path);
        anyFilled = true;
    }
    EnableControl(IDC_DOWNLOAD, anyFilled);
    if (!changed.empty()) {
        ApplicationBoxLater(std::string(TEXT_REMEMBERED_FILES_CHANGED) + changed);
    }
}

void CKestrelDlg::RememberBench() {
    if (m_bench == nullptr) {
        return;
    }
    BenchSettings settings;
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        RememberedSlot& remembered = settings.imageSlots[slot];
        remembered.path = m_slots[slot].path;
        if (const auto facts = FileFactsAt(remembered.path); !remembered.path.empty() && facts) {
            remembered.facts = *facts;
        }
    }
    settings.ports = m_devices.Ports();
    settings.publish = m_delivery.Line().publishTexts;
    settings.station = m_delivery.Line().stationOption;
    const BenchMemory::Written written = m_bench->Write(settings);
    // Used now: a change told at the start is no longer one.
    m_changedSlots = {};
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        ShowPathToolTip(slot, m_slots[slot].path);
    }
    if (written.movedAside) {
        TellBenchFile(*written.movedAside);
    }
    if (written.failure && !m_benchFailureSaid) {
        m_benchFailureSaid = true;
        TellBenchFile(*written.failure);
    }
}

void CKestrelDlg::TellBenchFile(const std::string& text) {
    if (m_calls.IsShutDown()) {
        // The window is ending: a box now would hold the program's end until it is answered.
        TellOnStandardError(text);
        return;
    }
    // The Download it concerns goes on meanwhile.
    ApplicationBoxLater(text);
}

void CKestrelDlg::ApplicationBoxLater(std::string text) {
    QMetaObject::invokeMethod(
        this,
        [this, text = std::move(text)] {
            if (!m_calls.IsShutDown()) {
                ApplicationMessageBox(text);
            }
        },
        Qt::QueuedConnection);
}

void CKestrelDlg::ShowPathToolTip(int slot, const std::string& path) {
    auto* pathBox = qobject_cast<QLineEdit*>(GetDlgItem(PATH_IDS[slot]));
    if (pathBox == nullptr) {
        return;
    }
    std::string tip = SlotNameWarning(path).value_or(std::string());
    if (const std::optional<ChangedSlot>& changed = m_changedSlots[slot];
        changed && changed->path == path) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of one concatenation.
        if (!tip.empty()) {
            tip.push_back('\n');
        }
        tip.append(ChangeToolTip(changed->change));
    }
    pathBox->setToolTip(QString::fromStdString(tip));
}

}  // namespace kestrel
