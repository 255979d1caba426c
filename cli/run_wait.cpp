// One poll over the descriptors a run is woken by.
#include "cli/run_wait.h"

#include <poll.h>

#include <array>

namespace kestrel::cli {

Woken WaitForRun(int signalFd, int arrivalsFd, int returnsFd,
                 std::optional<std::chrono::milliseconds> tick) {
    // A negative descriptor is left out of the poll.
    std::array<pollfd, 3> waited{
        {{signalFd, POLLIN, 0}, {arrivalsFd, POLLIN, 0}, {returnsFd, POLLIN, 0}}};
    const int timeout = tick ? static_cast<int>(tick->count()) : -1;
    if (::poll(waited.data(), waited.size(), timeout) <= 0) {
        return {};
    }
    return {(waited[0].revents & POLLIN) != 0, (waited[1].revents & POLLIN) != 0};
}

}  // namespace kestrel::cli
