// The one wait of kestrel-cli's run loops, a batch's and a watch's: a batch is a watch without
// arrivals.
#pragma once

#include <chrono>
#include <optional>

namespace kestrel::cli {

struct Woken {
    // A signal waits to be taken.
    bool signal = false;
    // Devices may have come or gone.
    bool arrivals = false;
};

// Waits until a signal waits on signalFd, arrivalsFd is readable (-1: a batch, which has none),
// a download has returned (returnsFd) or tick is up (none: no tick, while nothing runs).
Woken WaitForRun(int signalFd, int arrivalsFd, int returnsFd,
                 std::optional<std::chrono::milliseconds> tick);

}  // namespace kestrel::cli
