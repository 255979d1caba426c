// How a run of kestrel-cli ended, and the exit status a script acts on for each ending.
#pragma once

namespace kestrel::report {

enum class RunOutcome {
    // Every device answered every file with "ACK"; or the devices were listed, or help or the
    // version was shown.
    Done,
    // Some device failed: an error state, a "NAK", a reply timeout.
    DeviceFailed,
    // The run broke off on an error of its own, not a device's.
    InternalError,
    // The command line is wrong, or the report cannot be opened; no device was touched.
    UsageError,
    // An image file cannot be used; no device was touched.
    ImageRefused,
    NoDevice,
    // Everything else went well, but the report (--json) could not be written in full.
    ReportFailed,
    // Every device found was written, but fewer were found than --wait or --ports asked for.
    DevicesMissing,
    // Stopped by a quit signal (SIGINT, SIGTERM, SIGHUP), or by the window's operator.
    Interrupted,
};

// 0 Done, 1 a device failed (or an internal error), 2 usage error or refused image, 3 no device,
// 4 report not written, 5 devices missing; Interrupted: 128 + stopSignal, as a shell tells of a
// command a signal ended (130 SIGINT, 143 SIGTERM, 129 SIGHUP). stopSignal is the quit signal that
// stopped the run, read for Interrupted alone; 0 there (no signal: the window's operator stopped
// it) counts as SIGINT, the operator's own stop.
int ExitStatus(RunOutcome outcome, int stopSignal);

// How kestrel-devsim ends, on the same ladder: Done (a quit signal ended its serving, or the
// samples, help or version were written) 0; NotServed (its devices or samples could not be made)
// 1; UsageError (the command line is wrong) 2.
enum class DevsimOutcome { Done, NotServed, UsageError };
int ExitStatus(DevsimOutcome outcome);

// The outcome of a run whose report was or was not written: a lost report turns Done into
// ReportFailed; any other outcome stands, as it says more.
RunOutcome OutcomeWithReport(RunOutcome outcome, bool reportWritten);

}  // namespace kestrel::report
