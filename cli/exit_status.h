// The exit statuses a script can act on.
#pragma once

namespace kestrel::cli {

// Every device answered every file with "ACK".
inline constexpr int EXIT_ALL_ACK = 0;
// Some device failed: an error state, a "NAK", a reply timeout.
inline constexpr int EXIT_DEVICE_FAILED = 1;
// A usage error, or an image file that cannot be used; no device was touched.
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_NO_DEVICE = 3;
// Everything else went well, but the report (--json) could not be written in full.
inline constexpr int EXIT_REPORT_FAILED = 4;
// Stopped by SIGINT, SIGTERM or SIGHUP.
inline constexpr int EXIT_INTERRUPTED = 130;

// The status of a run whose report was or was not written: a lost report turns a success into
// EXIT_REPORT_FAILED; any other outcome keeps its own status, which says more.
inline constexpr int StatusWithReport(int runStatus, bool reportWritten) {
    return runStatus == EXIT_ALL_ACK && !reportWritten ? EXIT_REPORT_FAILED : runStatus;
}

}  // namespace kestrel::cli
