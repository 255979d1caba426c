// How a run of kestrel-cli ended, and the exit status a script acts on for each ending.
#pragma once

namespace kestrel::cli {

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
    // Stopped by SIGINT or SIGTERM.
    INTERRUPTED,
};

// 0 DONE, 1 a device failed (or an internal error), 2 usage error or refused image, 3 no device,
// 130 interrupted.
int ExitStatus(RunOutcome outcome);

}  // namespace kestrel::cli
