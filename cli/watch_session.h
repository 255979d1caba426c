// kestrel-cli --watch: a line that runs itself, one record per unit.
#pragma once

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/signal_watch.h"
#include "report/exit_status.h"

namespace kestrel::cli {

// Checks the images once, then downloads each device as it arrives until the unit count is
// reached or a signal ends the watch; returns how the watch ended over all its units.
report::RunOutcome RunWatchSession(const CliOptions& options, Console& console,
                                   SignalWatch& signals);

}  // namespace kestrel::cli
