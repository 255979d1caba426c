// The progress monitor: each tick of a device's timer shows its record in the device's row, until
// the download thread has returned; then the row shows how the download ended.
#include <algorithm>
#include <array>
#include <string>

#include "engine/device_record.h"
#include "engine/download_state.h"
#include "engine/reply_timeout.h"
#include "kestrel_dlg.h"

namespace kestrel {

namespace {

enum class Counters {
    KEEP,
    // Count and speed to 0 before the push.
    RESET,
    // Count and speed to 0 after the push, so this tick still shows the old values.
    RESET_AFTER_PUSH,
    // Take the bytes written since the last take: speed = twice them, the count grows by them.
    TAKE,
};

enum class Bar { KEEP, ZERO, PERCENTAGE };

struct StateDisplay {
    // "%d" and "%s" stand for the state's value, filled in by StateText.
    std::string_view text;
    Counters counters;
    Bar bar;
};

constexpr std::array<StateDisplay, STATE_PROGRAM_ERROR + 1> STATE_DISPLAYS = {{
    {"Ready", Counters::RESET, Bar::KEEP},
    {"Configuration", Counters::KEEP, Bar::KEEP},
    {"Send - Image Header", Counters::KEEP, Bar::KEEP},
    {"Send Number of Files : %d", Counters::KEEP, Bar::KEEP},
    {"Send File Name : %s", Counters::RESET_AFTER_PUSH, Bar::ZERO},
    {"Send Image's Length : %d", Counters::KEEP, Bar::KEEP},
    {"Send Image ...", Counters::TAKE, Bar::PERCENTAGE},
    {"Connect Error !", Counters::KEEP, Bar::KEEP},
    {"File Open Error !", Counters::KEEP, Bar::KEEP},
    {"One File Download Complete", Counters::TAKE, Bar::PERCENTAGE},
    {"Data Checksum Error !", Counters::KEEP, Bar::KEEP},
    {"All Files Download Complete", Counters::KEEP, Bar::KEEP},
    {"Send Multi-bin region Info", Counters::KEEP, Bar::KEEP},
    {"Send Image : %s ...", Counters::TAKE, Bar::PERCENTAGE},
    {"Programming to Flash...", Counters::KEEP, Bar::ZERO},
    {"Programming to Flash Completed", Counters::KEEP, Bar::ZERO},
    {"Flash Program Error !", Counters::KEEP, Bar::KEEP},
}};

constexpr int NO_CHAIN_ENTRY = -1;

// The last text of a row whose download was stopped for want of a reply.
constexpr std::string_view REPLY_TIMEOUT_TEXT = "Reply Timeout !";

// The format with its one placeholder replaced by value.
std::string Fill(std::string_view format, std::string_view value) {
    std::string text(format);
    const auto placeholder = text.find('%');
    if (placeholder != std::string::npos) {
        text.replace(placeholder, 2, value);
    }
    return text;
}

std::string StateText(std::int32_t state, const DeviceRecord& record, const Owner& owner) {
    const std::string_view format = STATE_DISPLAYS[static_cast<std::size_t>(state)].text;
    switch (state) {
        case STATE_SEND_FILE_COUNT:
            return Fill(format, std::to_string(CountImageFiles(owner.Slots())));
        case STATE_SEND_FILE_NAME:
            return Fill(
                format,
                GetBaseName(owner.SlotPath(record.currentSlot.load(std::memory_order_relaxed))));
        case STATE_SEND_LENGTH:
            return Fill(format, std::to_string(static_cast<std::int32_t>(
                                    record.currentFileLength.load(std::memory_order_relaxed))));
        case STATE_SEND_CHAIN_IMAGE:
            return Fill(format, record.CurrentChainEntryName());
        default:
            return std::string(format);
    }
}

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
    } else {
        StopWhenReplyTimedOut(row, record);
    }
}

void CKestrelDlg::ShowState(int row, std::int32_t state, DeviceRecord& record) {
    const StateDisplay& display = STATE_DISPLAYS[static_cast<std::size_t>(state)];
    m_stateText[row] = StateText(state, record, *this);
    if (display.counters == Counters::RESET) {
        m_downloaded[row] = 0;
        m_speed = 0;
    } else if (display.counters == Counters::TAKE) {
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
    if (display.counters == Counters::RESET_AFTER_PUSH) {
        m_speed = 0;
        m_downloaded[row] = 0;
    }
    if (display.bar == Bar::ZERO) {
        SetBarPosition(row, 0);
    } else if (display.bar == Bar::PERCENTAGE) {
        SetBarPosition(row, Percentage(m_downloaded[row],
                                       record.currentFileLength.load(std::memory_order_relaxed)));
    }
}

void CKestrelDlg::ShowDownloadEnd(int row, std::int32_t state, const DeviceRecord& record) {
    const std::int32_t failure = record.firstFailure.load(std::memory_order_relaxed);
    if (failure != STATE_READY) {
        m_stateText[row] = StateText(failure, record, *this);
    } else if (m_replyTimedOut[row]) {
        m_stateText[row] = REPLY_TIMEOUT_TEXT;
    } else if (state < STATE_READY || state > STATE_PROGRAM_ERROR) {
        return;
    }
    // The bytes of the last file part it sent, however few of them a tick took.
    m_downloaded[row] = record.bytesSinceTick.InFilePart();
    UpdateData(false);
}

void CKestrelDlg::StopWhenReplyTimedOut(int row, const DeviceRecord& record) {
    if (!m_replyTimeoutSeconds || m_replyTimedOut[row] ||
        !ReplyTimedOut(record, *m_replyTimeoutSeconds, std::chrono::steady_clock::now())) {
        return;
    }
    m_replyTimedOut[row] = true;
    // The Download command starts the threads in row order after a join: row d's is thread d.
    m_threads.RequestStop(static_cast<std::size_t>(row));
}

void CKestrelDlg::EndMonitoring(std::uint32_t timerId) {
    KillTimer(timerId);
    UnlockWhenDownloadsEnd();
}

void CKestrelDlg::UnlockWhenDownloadsEnd() {
    if (m_threads.AnyRunning()) {
        // A thread may return just after its row's last tick, or never have had a row watched.
        m_threadWatch.start();
        return;
    }
    m_threadWatch.stop();
    m_threads.JoinAll();
    // A row still watched has yet to show how its download ended; its last tick unlocks.
    if (!AnyDeviceBusy() && !AnyTimerRunning()) {
        EnableDownloadControls(true);
    }
}

}  // namespace kestrel
