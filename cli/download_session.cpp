// Each step may end the command: its status, a line saying why, and the report of what happened.
#include "cli/download_session.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "cli/batch_loop.h"
#include "cli/cli_owner.h"
#include "cli/device_wait.h"
#include "cli/image_intake.h"
#include "cli/line_publishing.h"
#include "cli/report_file.h"
#include "cli/row_label.h"
#include "cli/state_lines.h"
#include "device/device_access.h"
#include "device/device_name.h"
#include "engine/messages.h"
#include "engine/real_pacer.h"
#include "report/exit_status.h"
#include "report/image_check.h"
#include "report/report.h"
#include "run/download_run.h"
#include "run/publishing_feed.h"

namespace kestrel::cli {

namespace {

class DownloadSession {
public:
    DownloadSession(const CliOptions& options, Console& console, SignalWatch& signals)
        : m_options(options),
          m_console(console),
          m_signals(signals),
          m_pacer(options.pace),
          m_run(PROGRAM_NAME, options.pace, options.replyTimeoutSeconds, m_owner, &m_stateLines),
          m_report(m_run.Report()),
          m_owner(console, m_run.Log()),
          m_stateLines(console, m_run.Log(), m_owner) {}

    report::RunOutcome Execute() {
        if (m_options.jsonPath) {
            auto opened = ReportFile::Open(*m_options.jsonPath);
            if (!opened) {
                SayProblem(opened.error());
                return report::RunOutcome::UsageError;
            }
            m_reportFile = std::move(*opened);
            if (const auto clear = CheckReportClearOfInputs(*m_reportFile, m_options.files);
                !clear) {
                SayProblem(clear.error());
                m_reportFile.reset();
                return report::RunOutcome::UsageError;
            }
        }
        if (m_options.publish) {
            auto started = StartPublisher(
                *m_options.publish, StationOf(m_options), std::nullopt,
                [this](std::string_view line) { SayProblem("warning: " + std::string(line)); });
            if (!started) {
                SayProblem(started.error());
                return Finish(report::RunOutcome::UsageError);
            }
            m_publisher = std::move(*started);
            m_feed.emplace(*m_publisher, m_report.images);
            m_run.FeedLine(*m_feed);
        }
        if (const auto refused = TakeImages(m_options.files, m_signals, m_owner, m_report.images,
                                            [this](std::string_view text) { SayProblem(text); })) {
            return Finish(*refused);
        }
        DeviceAccess access(DeviceAccessOptions{m_options.useUsb, m_options.deviceRoot},
                            m_options.ports);
        if (m_options.waitCount) {
            const auto timeout = std::chrono::milliseconds(
                static_cast<std::int64_t>(m_options.waitTimeoutSeconds * 1000.0));
            const DeviceWaitEnd waited =
                WaitForDevices([&access] { return static_cast<int>(access.ListDevices().size()); },
                               *m_options.waitCount, timeout, m_signals, m_console, m_run.Clock());
            m_report.devicesWaitedFor = m_options.waitCount;
            if (waited == DeviceWaitEnd::Interrupted) {
                return Finish(report::RunOutcome::Interrupted);
            }
            if (waited == DeviceWaitEnd::TimedOut) {
                Warn(fmt::format("only {} of {} devices attached in time; going on with them",
                                 access.ListDevices().size(), *m_options.waitCount));
            }
        }
        return DownloadToDevices(access);
    }

private:
    report::RunOutcome DownloadToDevices(DeviceAccess& access) {
        ClearRecord(g_deviceRecords[0]);
        const int found = access.FindDevices(m_run.DiscoveryOwner(), g_deviceRecords);
        m_run.AskFor({access.Ports(), m_options.waitCount});
        for (const DeviceEntry& device : access.LeftAlone()) {
            Warn(Filled(TEXT_LEFT_ALONE, {DeviceName(device)}));
        }
        if (m_signals.Received()) {
            return Finish(report::RunOutcome::Interrupted);
        }
        if (found == 0) {
            SayProblem(m_run.NoDevice(m_options.deviceRoot));
            WarnMissingPorts();
            return Finish(report::RunOutcome::NoDevice);
        }
        const std::vector<DeviceEntry> listed = access.ListDevices();
        m_run.AddDevices(g_deviceRecords, found, listed, access.Links());
        WarnMissingPorts();
        if (listed.size() > static_cast<std::size_t>(MAX_DEVICES)) {
            std::string leftOut;
            for (std::size_t index = MAX_DEVICES; index < listed.size(); ++index) {
                leftOut += (leftOut.empty() ? "" : ", ") + listed[index].devicePath;
            }
            Warn(fmt::format("{} devices found; only the first {} are written, not {}",
                             listed.size(), MAX_DEVICES, leftOut));
        }
        const bool completed =
            RunBatchLoop({m_owner, m_console, m_signals, m_pacer, m_run, m_report.images.held});
        const report::RunOutcome outcome = m_run.Judge(m_run.Slots(), !completed);
        m_recordNotKept = m_run.KeepDeviceRecords(StationOf(m_options));
        if (m_recordNotKept) {
            SayProblem(*m_recordNotKept);
        }
        ShowVerdicts(listed);
        return Finish(outcome);
    }

    void WarnMissingPorts() {
        if (const auto missing = m_run.Missing()) {
            for (const std::string& port : missing->ports) {
                Warn(fmt::format("no device on port {}; it is not written", port));
            }
        }
    }

    // A line for each device the report judged, naming it as listed.
    void ShowVerdicts(const std::vector<DeviceEntry>& listed) {
        for (const report::DeviceReport& device : m_report.devices) {
            const auto entry = std::find_if(listed.begin(), listed.end(), [&](const auto& each) {
                return each.devicePath == device.run.devicePath;
            });
            const std::string name =
                entry != listed.end() ? DeviceName(*entry) : device.run.devicePath;
            const std::string line = RowLine(
                m_run.Clock().Seconds(), device.run.row,
                device.verdict.ok ? fmt::format("written: {}", name)
                                  : fmt::format("FAILED: {}: {}", name, device.verdict.failure));
            if (device.verdict.ok) {
                m_console.PrintProgress(line);
            } else {
                m_console.PrintProblem(line);
            }
        }
        const auto written = std::count_if(m_report.devices.begin(), m_report.devices.end(),
                                           [](const auto& device) { return device.verdict.ok; });
        // The last line a script or an operator reads names each failed device and why, and
        // each device asked for that was not found.
        const auto missing = m_run.Missing();
        const std::size_t asked =
            m_report.devices.size() +
            (missing ? static_cast<std::size_t>(missing->asked - missing->found) : 0);
        std::string summary =
            fmt::format("{} of {} device{} OK", written, asked, asked == 1 ? "" : "s");
        std::string_view separator = "; failed: ";
        for (const report::DeviceReport& device : m_report.devices) {
            if (!device.verdict.ok) {
                summary.append(separator)
                    .append(RowLabel(m_run.Log(), device.run.row))
                    .append(" (")
                    .append(device.verdict.failure)
                    .append(")");
                separator = "; ";
            }
        }
        if (missing) {
            summary.append("; missing: ").append(report::MissingText(*missing));
        }
        if (m_publisher) {
            summary.append("; ").append(LingerAndCount(*m_publisher, *m_options.publish));
            m_publisher.reset();
        }
        Say(summary);
    }

    report::RunOutcome Finish(report::RunOutcome outcome) {
        // A run that wrote no device still delivers what earlier runs left waiting.
        if (m_publisher) {
            Say(LingerAndCount(*m_publisher, *m_options.publish));
            m_publisher.reset();
        }
        if (const auto leftOut = m_console.LeftOutWarning()) {
            m_report.warnings.push_back(*leftOut);
        }
        const report::RunReport ended = m_run.End(outcome, m_signals.StopSignal());
        if (ended.interrupted) {
            SayProblem("interrupted: every download was stopped");
        }
        const auto written = m_reportFile ? m_reportFile->WriteWhole(report::ReportJson(ended))
                                          : Expected<void, std::string>();
        if (!written) {
            SayProblem(written.error());
        }
        return report::OutcomeWithReport(outcome, written.has_value() && !m_recordNotKept);
    }

    void Warn(const std::string& text) {
        SayProblem("warning: " + text);
        m_report.warnings.push_back(text);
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
    // Outlives the run's threads, which it paces.
    RealPacer m_pacer;
    run::DownloadRun m_run;
    report::RunReport& m_report;
    // Shows what the run's owner has logged.
    CliOwner m_owner;
    StateLines m_stateLines;
    std::optional<ReportFile> m_reportFile;
    // With --publish: the outbox's publisher, and the feed through which the run hands it each
    // record and place state on this thread.
    std::unique_ptr<publish::Publisher> m_publisher;
    std::optional<run::PublishingFeed> m_feed;
    // A device's record the outbox could not take.
    std::optional<std::string> m_recordNotKept;
};

}  // namespace

report::RunOutcome RunDownloadSession(const CliOptions& options, Console& console,
                                      SignalWatch& signals) {
    return DownloadSession(options, console, signals).Execute();
}

}  // namespace kestrel::cli
