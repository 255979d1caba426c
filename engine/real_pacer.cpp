// Sleeps until a deadline on the steady clock, waking at once when a stop is requested.
#include "real_pacer.h"

#include <condition_variable>
#include <mutex>

#include "pace_range.h"

namespace kestrel {

void RealPacer::Pause(std::chrono::milliseconds duration, std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + PacedPause(duration, m_paceFactor);
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    // Nothing notifies but the stop, so the predicate is only the stop itself.
    wakeUp.wait_until(lock, stop, deadline, [] { return false; });
}

}  // namespace kestrel
