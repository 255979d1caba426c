// The watch loop (signals, reply limit, ends, progress) over the run's downloads.
#include "cli/download_run.h"

#include <chrono>

#include "cli/progress_display.h"
#include "cli/row_label.h"
#include "engine/messages.h"

namespace kestrel::cli {

namespace {

// How often the main thread looks at the downloads.
constexpr std::chrono::milliseconds WATCH_TICK{100};

}  // namespace

bool RunDownloads(const DownloadRunParts& parts) {
    run::DownloadRun& downloads = parts.run;
    report::RunLog& log = downloads.Log();
    ProgressDisplay display(parts.console, log, downloads.BytesWritten(), parts.owner,
                            g_deviceRecords);
    downloads.StartDevices(parts.owner, parts.pacer, parts.images, [&parts, &log](int row) {
        std::string line(TEXT_DOWNLOAD_NOT_STARTED);
        parts.console.PrintProblem(DeviceRowLine(log, row, line));
        log.AddError(row, std::move(line));
    });
    bool signalled = false;
    while (downloads.AnyRunning()) {
        if (parts.signals.Wait(WATCH_TICK)) {
            signalled = true;
            break;
        }
        for (const run::ReplyStop& stop :
             downloads.StopSilentDevices(std::chrono::steady_clock::now())) {
            parts.console.PrintProblem(DeviceRowLine(log, stop.row, stop.line));
        }
        display.Refresh(log.Clock().Seconds());
    }
    if (signalled) {
        downloads.Interrupt();
    }
    downloads.Join();
    display.Refresh(log.Clock().Seconds());
    parts.console.EndLiveBlock();
    return !signalled;
}

}  // namespace kestrel::cli
