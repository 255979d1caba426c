// Polls the listing until the wanted count has held for the settle time.
#include "cli/device_wait.h"

#include <fmt/format.h>
#include <optional>

#include "engine/owner.h"
#include "run/ticks_and_limits.h"

namespace kestrel::cli {

DeviceWaitEnd WaitForDevices(const std::function<int()>& countDevices, int wanted,
                             std::chrono::milliseconds timeout, SignalWatch& signals,
                             Console& console, const report::RunClock& clock) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    std::optional<Clock::time_point> enoughSince;
    int shownCount = -1;
    for (;;) {
        const int count = countDevices();
        const Clock::time_point now = Clock::now();
        if (count != shownCount) {
            console.PrintLine(
                RowLine(clock.Seconds(), NO_DEVICE_ROW,
                        fmt::format("waiting for {} devices: {} attached", wanted, count)));
            shownCount = count;
        }
        if (count < wanted) {
            enoughSince.reset();
        } else if (!enoughSince) {
            enoughSince = now;
        }
        if (enoughSince && now - *enoughSince >= run::SETTLE_TIME) {
            return DeviceWaitEnd::Attached;
        }
        if (now >= deadline) {
            return enoughSince ? DeviceWaitEnd::Attached : DeviceWaitEnd::TimedOut;
        }
        if (signals.Wait(run::DEVICE_COUNT_LOOK)) {
            return DeviceWaitEnd::Interrupted;
        }
    }
}

}  // namespace kestrel::cli
