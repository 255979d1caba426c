// The batch's loop: woken by signals and the downloads' returns, ticking while any download runs
// for the reply limit and the progress.
#include "cli/batch_loop.h"

#include <chrono>

#include "cli/progress_display.h"
#include "cli/row_label.h"
#include "cli/run_wait.h"
#include "engine/messages.h"
#include "run/ticks_and_limits.h"

namespace kestrel::cli {

bool RunBatchLoop(const BatchLoopParts& parts) {
    run::DownloadRun& downloads = parts.run;
    const report::RunLog& log = downloads.Log();
    ProgressDisplay display(parts.console, log, downloads.BytesWritten(), parts.owner,
                            g_deviceRecords);
    // The run has logged it already.
    downloads.StartDevices(parts.pacer, parts.images, [&parts, &log](int row) {
        parts.console.PrintProblem(DeviceRowLine(log, row, TEXT_DOWNLOAD_NOT_STARTED));
    });
    bool signalled = false;
    while (downloads.AnyRunning()) {
        WaitForRun(parts.signals.Fd(), -1, downloads.ReturnsFd(), run::FRONT_END_TICK);
        // Also a signal taken before the downloads began.
        if (parts.signals.Received()) {
            signalled = true;
            break;
        }
        for (const run::ReplyStop& stop : downloads.Tick(std::chrono::steady_clock::now())) {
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
