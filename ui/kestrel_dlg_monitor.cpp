// The progress monitor: each tick of a device's timer shows its record in the device's row, until
// the download thread has returned; then the row shows how the download ended.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "engine/device_record.h"
#include "engine/download_state.h"
#include "engine/file_rules.h"
#include "engine/progress_state_text.h"
#include "engine/state_text.h"
#include "kestrel_dlg.h"
#include "resource_ids.h"

namespace kestrel {

namespace {

enum class Counters {
    Keep,
    // Count and speed to 0 before the push.
    Reset,
    // Count and speed to 0 after the push, so this tick still shows the old values.
    ResetAfterPush,
    // Take the bytes written since the last take: speed = twice them, the count grows by them.
    Take,
};

enum class Bar { Keep, Zero, Percentage };

struct StateDisplay {
    Counters counters;
    Bar bar;
};

constexpr std::array<StateDisplay, STATE_PROGRAM_ERROR + 1> STATE_DISPLAYS = {{
    {Counters::Reset, Bar::Keep},           // STATE_READY
    {Counters::Keep, Bar::Keep},            // STATE_CONFIGURATION
    {Counters::Keep, Bar::Keep},            // STATE_SEND_HEADER
    {Counters::Keep, Bar::Keep},            // STATE_SEND_FILE_COUNT
    {Counters::ResetAfterPush, Bar::Zero},  // STATE_SEND_FILE_NAME
    {Counters::Keep, Bar::Keep},            // STATE_SEND_LENGTH
    {Counters::Take, Bar::Percentage},      // STATE_SEND_IMAGE
    {Counters::Keep, Bar::Keep},            // STATE_CONNECT_ERROR
    {Counters::Keep, Bar::Keep},            // STATE_FILE_OPEN_ERROR
    {Counters::Take, Bar::Percentage},      // STATE_FILE_SENT
    {Counters::Keep, Bar::Keep},            // STATE_CHECKSUM_ERROR
    {Counters::Keep, Bar::Keep},            // STATE_ALL_DONE
    {Counters::Keep, Bar::Keep},            // STATE_SEND_REGION_INFO
    {Counters::Take, Bar::Percentage},      // STATE_SEND_CHAIN_IMAGE
    {Counters::Keep, Bar::Zero},            // STATE_PROGRAMMING
    {Counters::Keep, Bar::Zero},            // STATE_PROGRAM_DONE
    {Counters::Keep, Bar::Keep},            // STATE_PROGRAM_ERROR
}};

constexpr int NO_CHAIN_ENTRY = -1;

std::uint32_t Percentage(std::uint32_t count, std::uint32_t length) {
    if (length == 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * 100 / length);
}

}  // namespace

bool CKestrelDlg::AnyDeviceBusy() const {
    return std::any_of(g_deviceRecords.begin(), g_deviceRecords.end(),
                       [](const DeviceRecord& record) {
                           return IsBusyState(record.LoadState()) && !record.DownloadEnded();
                       });
}

void CKestrelDlg::OnTimer(std::uint32_t timerId) {
    if (timerId < TIMER_ID_BASE || timerId - TIMER_ID_BASE >= MAX_DEVICES) {
        return;
    }
    const int row = static_cast<int>(timerId - TIMER_ID_BASE);
    DeviceRecord& record = g_deviceRecords[row];
    // Read before the state: once the download has ended, the state that follows is its last.
    const bool ended = record.DownloadEnded();
    const std::int32_t state = record.LoadState();
    if (state >= STATE_READY && state <= STATE_PROGRAM_ERROR) {
        ShowState(row, state, record);
    }
    if (ended) {
        ShowDownloadEnd(row, state, record);
        EndMonitoring(timerId);
    }
}

void CKestrelDlg::ShowState(int row, std::int32_t state, DeviceRecord& record) {
    const StateDisplay& display = STATE_DISPLAYS[static_cast<std::size_t>(state)];
    if (auto text = ProgressStateText(state, record, Slots(), PackagePartName(row, record))) {
        m_stateText[row] = std::move(*text);
    }
    if (display.counters == Counters::Reset) {
        m_downloaded[row] = 0;
        m_speed = 0;
    } else if (display.counters == Counters::Take) {
        if (state == STATE_SEND_CHAIN_IMAGE) {
            const int entry = record.currentChainEntry.load(std::memory_order_relaxed);
            if (entry != m_shownChainEntry[row]) {
                m_downloaded[row] = 0;
                m_shownChainEntry[row] = entry;
            }
        }
        const std::uint32_t taken = record.TakeBytesSinceTick();
        m_speed = taken * 2;
        m_downloaded[row] += taken;
    }
    if (state != STATE_SEND_CHAIN_IMAGE) {
        m_shownChainEntry[row] = NO_CHAIN_ENTRY;
    }
    UpdateData(false);
    if (display.counters == Counters::ResetAfterPush) {
        m_speed = 0;
        m_downloaded[row] = 0;
    }
    if (display.bar == Bar::Zero) {
        SetBarPosition(row, 0);
    } else if (display.bar == Bar::Percentage) {
        SetBarPosition(row, Percentage(m_downloaded[row],
                                       record.currentFileLength.load(std::memory_order_relaxed)));
    }
}

std::string CKestrelDlg::PackagePartName(int row, const DeviceRecord& record) const {
    const int slot = record.currentSlot.load(std::memory_order_relaxed);
    if (!m_run || slot < 0 || slot >= MAX_SLOTS ||
        SlotFileKind(SlotPath(slot)) != FileKind::Package) {
        return {};
    }
    return m_run->Log().CurrentGroupName(row);
}

void CKestrelDlg::ShowDownloadEnd(int row, std::int32_t state, const DeviceRecord& record) {
    // A row may show its end after its run has ended.
    const run::DownloadRun* shown = m_run ? m_run.get() : m_endedRun.get();
    const bool replyTimedOut = shown != nullptr && shown->ReplyTimedOut(row);
    const bool failed =
        record.firstFailure.load(std::memory_order_relaxed) != STATE_READY || replyTimedOut;
    if (!failed && (state < STATE_READY || state > STATE_PROGRAM_ERROR)) {
        return;
    }
    m_stateText[row] = DownloadEndState(state, record, Slots(), replyTimedOut).text;
    // The bytes of the last file part it sent, however few of them a tick took.
    m_downloaded[row] = record.bytesSinceTick.InFilePart();
    UpdateData(false);
    // A line's unit is judged as the watch ends it (OnUnitEnded); a Download's row at its end.
    if (!m_watch && shown != nullptr) {
        if (const auto verdict = shown->Verdict(row, Slots())) {
            m_rowResult[row] = verdict->ok ? RowResult::Passed : RowResult::Failed;
            ShowRowLook(row);
        }
    }
}

void CKestrelDlg::OnRunTick() {
    const auto now = std::chrono::steady_clock::now();
    if (m_watch) {
        m_watch->Tick(now);
        EndWatchWhenDone();
        // A unit's thread may return after its row's last tick.
        ShowNoSpeedWhenIdle();
    } else if (m_run) {
        // A row the reply limit stopped shows it at its end, from the run.
        m_run->Tick(now);
        UnlockWhenDownloadsEnd();
    }
}

void CKestrelDlg::EndMonitoring(std::uint32_t timerId) {
    KillTimer(timerId);
    UnlockWhenDownloadsEnd();
    ShowNoSpeedWhenIdle();
}

void CKestrelDlg::ShowNoSpeedWhenIdle() {
    // The last tick of a sending device showed its speed; nothing is sent once no row is watched.
    if (AnyTimerRunning() || DownloadsRunning()) {
        return;
    }
    m_speed = 0;
    SetDlgItemText(IDC_SPEED, QString::number(m_speed));
}

void CKestrelDlg::UnlockWhenDownloadsEnd() {
    // A line keeps the controls until it has ended.
    if (m_watch) {
        return;
    }
    if (m_run && m_run->AnyRunning()) {
        // A thread may return just after its row's last tick, or never have had a row watched:
        // its return wakes the run's tick.
        return;
    }
    EndRun(false);
    // A row still watched has yet to show how its download ended; its last tick unlocks.
    if (!AnyDeviceBusy() && !AnyTimerRunning()) {
        EnableDownloadControls(true);
        ShowNoSpeedWhenIdle();
    }
}

}  // namespace kestrel
