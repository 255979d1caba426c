// Parse, then list the devices or run the Download command.
#include "cli/cli_app.h"

#include <unistd.h>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/device_listing.h"
#include "cli/download_session.h"
#include "cli/signal_watch.h"
#include "cli/standard_streams.h"
#include "cli/watch_session.h"
#include "device/device_access.h"
#include "report/exit_status.h"

namespace kestrel::cli {

namespace {

// Turns the command line into one job and the job's outcome into the exit status. RunCli sets up
// the signal watch first, then Run parses the arguments, prints a refusal if there is one, and
// otherwise goes on to the listing, the watch or the download session. The two sessions share the
// one signal watch; the listing does not take it.
report::RunOutcome Run(std::span<const std::string> args, SignalWatch& signals) {
    const auto parsed = ParseCommandLine(args);
    if (!parsed) {
        const CliRefusal& refusal = parsed.error();
        WriteText(refusal.ToStandardOutput() ? stdout : stderr, TerminalText(refusal.message));
        return refusal.outcome;
    }
    const CliOptions& options = *parsed;
    // The console has standard error, which leaves standard output to the listing.
    Console console(stderr, isatty(fileno(stderr)) != 0, options.quiet);
    if (options.list) {
        DeviceAccess access(DeviceAccessOptions{options.useUsb, options.deviceRoot});
        return ListDevices(access, options.deviceRoot, options.jsonPath, stdout, console);
    }
    if (options.watch) {
        return RunWatchSession(options, console, signals);
    }
    return RunDownloadSession(options, console, signals);
}

}  // namespace

int RunCli(std::span<const std::string> args) {
    // First of all, so that every thread started later leaves the signals to it.
    SignalWatch signals;
    const report::RunOutcome outcome = Run(args, signals);
    // The watch outlives Run, so a stop signal can still shape the status here.
    return report::ExitStatus(outcome, signals.StopSignal());
}

}  // namespace kestrel::cli
