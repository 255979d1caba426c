// How a run of kestrel-cli ended, and the exit status a script acts on for each ending.
#pragma once

namespace kestrel::report {

enum class RunOutcome {
    // Every device answered every file with "ACK"; or the devices were listed, or help or the
    // version was shown.
    DONE,
    // Some device failed: an error state, a "NAK", a reply timeout.
    DEVICE_FAILED,
    // The run broke off on an error of its own, not a device's.
    INTERNAL_ERROR,
    // The command line is wrong, or the report cannot be opened; no device was touched.
    USAGE_ERROR,
    // An image file cannot be used; no device was touched.
    IMAGE_REFUSED,
    NO_DEVICE,
    // Everything else went well, but the report (--json) could not be written in full.
    REPORT_FAILED,
    // Every device found was written, but fewer were found than --wait or --ports asked for.
    DEVICES_MISSING,
    // Stopped by a quit signal (SIGINT, SIGTERM, SIGHUP), or by the window's operator.
    INTERRUPTED,
};

// 0 DONE, 1 a device failed (or an internal error), 2 usage error or refused image, 3 no device,
// 4 report not written, 5 devices missing; INTERRUPTED: 128 + stopSignal, as a shell tells of a
// command a signal ended (130 SIGINT, 143 SIGTERM, 129 SIGHUP). stopSignal is the quit signal that
// stopped the run, read for INTERRUPTED alone; 0 there (no signal: the window's operator stopped
// it) counts as SIGINT, the operator's own stop.
int ExitStatus(RunOutcome outcome, int stopSignal);

// The outcome of a run whose report was or was not written: a lost report turns DONE into
// REPORT_FAILED; any other outcome stands, as it says more.
RunOutcome OutcomeWithReport(RunOutcome outcome, bool reportWritten);

}  // namespace kestrel::report
