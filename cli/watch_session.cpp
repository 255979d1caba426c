// The front end's side of a watch: it waits on the arrivals and the signals, ticks while
// downloads run, and writes each unit's line and record as the watch ends it.
#include "cli/watch_session.h"

#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <optional>

#include "cli/cli_owner.h"
#include "cli/image_intake.h"
#include "cli/line_publishing.h"
#include "cli/progress_display.h"
#include "cli/report_file.h"
#include "cli/row_label.h"
#include "cli/run_wait.h"
#include "cli/state_lines.h"
#include "cli/unit_line.h"
#include "device/arrival_events.h"
#include "device/device_access.h"
#include "device/device_name.h"
#include "device/file_form.h"
#include "engine/messages.h"
#include "engine/real_pacer.h"
#include "posix/output_queue.h"
#include "report/unit_log.h"
#include "report/unit_record.h"
#include "run/line_watch.h"
#include "run/publishing_feed.h"
#include "run/ticks_and_limits.h"

namespace kestrel::cli {

namespace {

// Unit lines that may wait for a reader of standard output that stopped reading; what they are
// given at the end is UNIT_LINES_DRAIN_LIMIT.
constexpr std::size_t MAX_WAITING_UNIT_LINES = 1000;

class WatchSession final : public run::WatchView {
public:
    WatchSession(const CliOptions& options, Console& console, SignalWatch& signals)
        : m_options(options),
          m_console(console),
          m_signals(signals),
          m_accessOptions{options.useUsb, options.deviceRoot},
          m_pacer(options.pace),
          m_run(PROGRAM_NAME, options.pace, options.replyTimeoutSeconds, m_owner, &m_stateLines),
          m_owner(console, m_run.Log()),
          m_stateLines(console, m_run.Log(), m_owner),
          m_access(m_accessOptions, options.ports) {}

    report::RunOutcome Execute() {
        const bool jsonIsOutbox =
            m_options.publish && m_options.jsonPath && IsOutboxFile(*m_options.jsonPath);
        if (jsonIsOutbox) {
            const std::string& path = *m_options.jsonPath;
            const auto clear = CheckOutputClearOfInputs(
                "the unit records '" + path + "'",
                [&path](const std::string& file) {
                    std::error_code error;
                    return std::filesystem::equivalent(path, file, error);
                },
                "append to", m_options.files);
            if (!clear) {
                SayProblem(clear.error());
                return report::RunOutcome::UsageError;
            }
        } else if (m_options.jsonPath) {
            auto opened = report::UnitLog::Open(*m_options.jsonPath);
            if (!opened) {
                SayProblem(opened.error());
                return report::RunOutcome::UsageError;
            }
            m_unitLog = std::move(*opened);
            const auto clear = CheckOutputClearOfInputs(
                "the unit records '" + m_unitLog->Path() + "'",
                [this](const std::string& path) { return m_unitLog->IsSameFileAs(path); },
                "append to", m_options.files);
            if (!clear) {
                SayProblem(clear.error());
                return report::RunOutcome::UsageError;
            }
        }
        if (m_options.publish) {
            auto started = StartPublisher(
                *m_options.publish, m_station, jsonIsOutbox ? m_options.jsonPath : std::nullopt,
                [this](std::string_view line) { SayProblem("warning: " + std::string(line)); });
            if (!started) {
                SayProblem(started.error());
                return report::RunOutcome::UsageError;
            }
            m_publisher = std::move(*started);
            m_feed.emplace(*m_publisher, m_images);
            m_run.FeedLine(*m_feed);
        }
        if (const auto refused = TakeImages(m_options.files, m_signals, m_owner, m_images,
                                            [this](std::string_view text) { SayProblem(text); })) {
            return *refused;
        }
        if (m_options.deviceRoot) {
            if (const auto searched = CheckDeviceRoot(*m_options.deviceRoot); !searched) {
                SayProblem(searched.error());
                return report::RunOutcome::UsageError;
            }
        }
        auto events = ArrivalEvents::Open(m_accessOptions);
        if (!events) {
            SayProblem(events.error());
            return report::RunOutcome::InternalError;
        }
        run::LineWatch watch(
            {m_run, g_deviceRecords, m_access, *events, m_pacer, m_images.held, *this, m_station},
            m_options.unitCount);
        m_watch = &watch;
        Watch(watch);
        m_console.EndLiveBlock();
        if (const auto unwritten = m_unitLog ? m_unitLog->Finish() : std::nullopt) {
            SayProblem(*unwritten);
            m_recordLost = true;
        }
        m_unitLines.Drain(run::UNIT_LINES_DRAIN_LIMIT);
        const report::RunOutcome outcome = watch.Outcome();
        const int units = watch.UnitsEnded();
        std::string summary =
            fmt::format("{}: {} unit{}, {} failed",
                        outcome == report::RunOutcome::Interrupted ? "stopped" : "watch ended",
                        units, units == 1 ? "" : "s", watch.UnitsFailed());
        if (m_publisher) {
            summary.append("; ").append(LingerAndCount(*m_publisher, *m_options.publish));
        }
        Say(summary);
        // Summary words are the bench's English in every locale, as the line above.
        for (const run::PlaceCount& place : watch.Counts().All()) {
            Say(fmt::format("{}: {}", place.place, run::CountText(place, Language::English)));
        }
        return report::OutcomeWithReport(outcome, !m_recordLost);
    }

private:
    // Until the watch is over, or a signal has stopped its downloads.
    void Watch(run::LineWatch& watch) {
        ProgressDisplay display(m_console, m_run.Log(), m_run.BytesWritten(), m_owner,
                                g_deviceRecords);
        m_console.PrintProgress(RowLine(m_run.Clock().Seconds(), NO_DEVICE_ROW,
                                        "watching for devices (Ctrl-C: take no more devices and "
                                        "end once the running downloads have ended)"));
        watch.OnEvents();
        while (!watch.Done()) {
            const Woken woken =
                WaitForRun(m_signals.Fd(), watch.EventFd(), watch.ReturnsFd(), watch.TickPeriod());
            if (woken.signal && StopFor(m_signals.Take(), watch)) {
                watch.Interrupt();
                watch.Finish();
                return;
            }
            if (woken.arrivals) {
                watch.OnEvents();
            }
            watch.Tick(std::chrono::steady_clock::now());
            display.Refresh(m_run.Clock().Seconds());
        }
    }

    // The first SIGINT ends the taking, also when --count has ended it already; true for one that
    // must stop the downloads too.
    bool StopFor(int signal, run::LineWatch& watch) {
        if (signal == 0) {
            return false;
        }
        if (signal != SIGINT || m_endAsked) {
            return true;
        }
        m_endAsked = true;
        watch.StopTaking();
        Say(
            fmt::format("no more devices are taken; {} download{} still running (Ctrl-C again "
                        "stops {})",
                        watch.Running(), watch.Running() == 1 ? "" : "s",
                        watch.Running() == 1 ? "it" : "them"));
        return false;
    }

    void OnUnitStarted(int unit, int /*row*/, const DeviceEntry& device) override {
        m_console.PrintProgress(
            RowLine(m_run.Clock().Seconds(), NO_DEVICE_ROW,
                    fmt::format("unit {}: {}: download started", unit, DeviceName(device))));
    }

    void OnUnitEnded(const run::UnitEnd& end) override {
        const std::string line = UnitLine(end.unit, end.device);
        // Standard output holds the records alone when they go there, and a terminal is the
        // console's to share with its live block.
        if ((m_unitLog && m_unitLog->IsStandardOutput()) || isatty(STDOUT_FILENO) != 0) {
            m_console.PrintLine(line);
        } else if (!m_unitLines.Offer(line + "\n") && !m_unitLineLeftOut) {
            m_unitLineLeftOut = true;
            SayProblem("warning: standard output is not read in time: unit lines are left out");
        }
        // The outbox has it on the disk already, when there is one.
        std::optional<std::string> failure = end.notKept;
        if (!failure && m_unitLog) {
            failure = m_unitLog->Append(run::UnitRecordJson(end, m_images));
        }
        if (failure) {
            // Said once, however many records are lost or however the taking was ended before.
            SayProblem(m_watch->Taking() ? *failure + "; no more devices are taken" : *failure);
            m_recordLost = true;
            m_watch->StopTaking();
        }
    }

    // The download's own end tells what the departure did to it.
    void OnDeviceLeft(int /*row*/) override {}
    // The places of a line are free again as each unit ends.
    void OnRowFreed(int /*row*/) override {}

    void OnDeviceRootGone(const std::string& deviceRoot) override {
        SayProblem("warning: " + Filled(TEXT_DEVICE_ROOT_GONE, {deviceRoot}));
    }

    void OnLeftAlone(const DeviceEntry& device) override {
        SayProblem("warning: " + Filled(TEXT_LEFT_ALONE, {DeviceName(device)}));
    }

    void OnWaiting(const DeviceEntry& device) override {
        Say(fmt::format("{} waits for a free place: {} downloads are running", DeviceName(device),
                        MAX_DEVICES));
    }

    void OnDownloadStopped(const run::ReplyStop& stop) override {
        m_console.PrintProblem(DeviceRowLine(m_run.Log(), stop.row, stop.line));
    }

    void OnImageChanged(const std::string& path) override {
        SayProblem(Filled(TEXT_LINE_IMAGE_CHANGED, {path}).append(TEXT_WATCH_FAILS));
    }

    void Say(std::string_view text) {
        m_console.PrintLine(RowLine(m_run.Clock().Seconds(), NO_DEVICE_ROW, text));
    }

    void SayProblem(std::string_view text) {
        m_console.PrintProblem(RowLine(m_run.Clock().Seconds(), NO_DEVICE_ROW, text));
    }

    const CliOptions& m_options;
    Console& m_console;
    SignalWatch& m_signals;
    const DeviceAccessOptions m_accessOptions;
    // Outlives the run's threads, which it paces.
    RealPacer m_pacer;
    run::DownloadRun m_run;
    // Shows what the run's owner has logged.
    CliOwner m_owner;
    StateLines m_stateLines;
    DeviceAccess m_access;
    const std::string m_station = StationOf(m_options);
    report::ImageCheck m_images;
    // With --publish: the outbox's publisher, and the feed through which the run hands it each
    // record and place state on this thread.
    std::unique_ptr<publish::Publisher> m_publisher;
    std::optional<run::PublishingFeed> m_feed;
    std::optional<report::UnitLog> m_unitLog;
    OutputQueue m_unitLines{STDOUT_FILENO, MAX_WAITING_UNIT_LINES};
    bool m_unitLineLeftOut = false;
    run::LineWatch* m_watch = nullptr;
    bool m_recordLost = false;
    // The operator's first Ctrl-C has come: the next one stops the downloads.
    bool m_endAsked = false;
};

}  // namespace

report::RunOutcome RunWatchSession(const CliOptions& options, Console& console,
                                   SignalWatch& signals) {
    return WatchSession(options, console, signals).Execute();
}

}  // namespace kestrel::cli
