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
// Stopped by SIGINT or SIGTERM.
inline constexpr int EXIT_INTERRUPTED = 130;

}  // namespace kestrel::cli
