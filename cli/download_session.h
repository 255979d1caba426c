// The Download command without a window: check the images, find the devices, run, report.
#pragma once

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/signal_watch.h"
#include "report/exit_status.h"

namespace kestrel::cli {

// Runs the whole command and returns how it ended; writes the report wherever options ask, also
// when it ends early (except when the report itself cannot be opened).
report::RunOutcome RunDownloadSession(const CliOptions& options, Console& console,
                                      SignalWatch& signals);

}  // namespace kestrel::cli
