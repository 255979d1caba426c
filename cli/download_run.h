// The downloads of one run: one thread per device found, followed to each thread's true end.
#pragma once

#include "cli/cli_options.h"
#include "cli/cli_owner.h"
#include "cli/console.h"
#include "cli/signal_watch.h"
#include "engine/image_source.h"
#include "engine/link_backend.h"
#include "report/counting_link_backend.h"
#include "report/run_log.h"

namespace kestrel::cli {

struct DownloadRunParts {
    const CliOptions& options;
    CliOwner& owner;
    report::RunLog& runLog;
    Console& console;
    SignalWatch& signals;
    LinkBackend& links;
    const report::ByteCounts& bytesWritten;
    // The image files checked and held: every device reads its copy from here.
    const ImageSource& images;
};

// Fills records 0..deviceCount-1 of g_deviceRecords as the Download command does and starts
// RunDeviceDownload on each, 200 ms apart (scaled by the pace). Follows them until every thread
// has returned: stops a device that waits longer than the reply timeout for its reply or to take
// a write, and stops
// them all on SIGINT, SIGTERM or SIGHUP. Returns false when a signal stopped them.
bool RunDownloads(const DownloadRunParts& parts, int deviceCount);

}  // namespace kestrel::cli
