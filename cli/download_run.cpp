// Thread starts, the watch loop (signals, reply timeouts, ends, progress) and the final join.
#include "cli/download_run.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "cli/progress_display.h"
#include "cli/run_recorder.h"
#include "engine/download_threads.h"
#include "engine/messages.h"
#include "engine/pace_range.h"
#include "engine/real_pacer.h"
#include "engine/reply_timeout.h"

namespace kestrel::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Starts one thread per device at paced intervals and follows them from the calling thread until
// they have returned. The pause between two starts and the wait for the last thread both go
// through WatchUntil, so signals, silent devices and progress are also handled while devices are
// still being started. The watch itself keeps a count of started rows and a timeout flag per row;
// results go to the run log, which the display reads. One row number indexes the records, the
// threads and the log, so devices must be started in row order from 0.
constexpr std::chrono::milliseconds THREAD_START_SPACING{200};
// How often the main thread looks at the downloads.
constexpr std::chrono::milliseconds WATCH_TICK{100};

class DownloadWatch {
public:
    DownloadWatch(const DownloadRunParts& parts, DownloadThreads& threads, ProgressDisplay& display)
        : m_parts(parts), m_threads(threads), m_display(display) {}

    // Watches until the deadline; false when a signal came.
    bool WatchUntil(Clock::time_point deadline) {
        for (;;) {
            // Rounds up, because a last 0.4 ms cut to 0 ms would make the loop spin; it becomes 1
            // ms. The clamp then cuts 200 ms left to one tick of 100, and a passed deadline to 0,
            // so that one full look is still made.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (m_parts.signals.Wait(std::clamp(left, std::chrono::milliseconds(0), WATCH_TICK))) {
                return false;
            }
            // Timeouts are marked before ends, and the redraw comes last so that it shows both.
            StopSilentDevices();
            MarkEnded();
            m_display.Refresh();
            if (Clock::now() >= deadline) {
                return true;
            }
        }
    }

    // Devices not yet started count as stopped too.
    void StopAll(int deviceCount) {
        // Marks first and requests the stop afterwards: once asked, a thread could return before
        // it is looked at and pass for one that finished by itself.
        for (std::size_t index = 0; index < static_cast<std::size_t>(deviceCount); ++index) {
            if (index >= m_started || m_threads.IsRunning(index)) {
                m_parts.runLog.MarkInterrupted(static_cast<int>(index));
            }
        }
        m_threads.RequestStopAll();
    }

    // Also called for a row whose thread could not be started, so that m_started stays the index
    // of the next row.
    void Started() { ++m_started; }

    void MarkEnded() {
        for (std::size_t index = 0; index < m_started; ++index) {
            if (!m_threads.IsRunning(index)) {
                m_parts.runLog.MarkEnded(static_cast<int>(index));
            }
        }
    }

private:
    void StopSilentDevices() {
        const auto& limit = m_parts.options.replyTimeoutSeconds;
        if (!limit) {
            return;
        }
        const auto now = Clock::now();
        for (std::size_t index = 0; index < m_started; ++index) {
            const int row = static_cast<int>(index);
            // The flag keeps a device from being reported again on later ticks while its thread is
            // still returning.
            if (m_timedOut[index] || !m_threads.IsRunning(index)) {
                continue;
            }
            const WaitTimeout timeout = ReplyTimedOut(g_deviceRecords[index], *limit, now);
            if (timeout == WaitTimeout::None) {
                continue;
            }
            m_timedOut[index] = true;
            // The download keeps the last state it published: STATE_PROGRAMMING for a reply.
            m_threads.RequestStop(index);
            const std::string line = m_parts.runLog.MarkReplyTimeout(row, timeout, *limit);
            m_parts.console.PrintLine(RowLine(m_parts.runLog.Clock().Seconds(), row, line));
        }
    }

    const DownloadRunParts& m_parts;
    DownloadThreads& m_threads;
    ProgressDisplay& m_display;
    std::size_t m_started = 0;
    std::array<bool, MAX_DEVICES> m_timedOut{};
};

}  // namespace

bool RunDownloads(const DownloadRunParts& parts, int deviceCount) {
    RealPacer pacer(parts.options.pace);
    RunRecorder recorder(parts.runLog, parts.console, parts.owner);
    ProgressDisplay display(parts.console, parts.runLog, parts.bytesWritten, parts.owner,
                            g_deviceRecords);
    // Declared after everything its threads use, so that it stops and joins them first.
    DownloadThreads threads;
    DownloadWatch watch(parts, threads, display);
    const auto spacing = PacedPause(THREAD_START_SPACING, parts.options.pace);
    bool signalled = false;
    for (int device = 0; device < deviceCount && !signalled; ++device) {
        DeviceRecord& record = g_deviceRecords[static_cast<std::size_t>(device)];
        FillRecord(record, device, parts.owner);
        if (!threads.Start(record, parts.links, pacer, &recorder, parts.images)) {
            std::string line(TEXT_DOWNLOAD_NOT_STARTED);
            parts.console.PrintLine(RowLine(parts.runLog.Clock().Seconds(), device, line));
            parts.runLog.AddError(device, std::move(line));
        }
        watch.Started();
        signalled = !watch.WatchUntil(Clock::now() + spacing);
    }
    while (!signalled && threads.AnyRunning()) {
        signalled = !watch.WatchUntil(Clock::now() + WATCH_TICK);
    }
    if (signalled) {
        watch.StopAll(deviceCount);
    }
    // Threads may have ended since the last look, and after a signal some rows never started;
    // marking every row after the join closes them all before the last redraw.
    threads.JoinAll();
    for (int device = 0; device < deviceCount; ++device) {
        parts.runLog.MarkEnded(device);
    }
    display.Refresh();
    parts.console.EndLiveBlock();
    return !signalled;
}

}  // namespace kestrel::cli
