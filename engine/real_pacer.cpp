// Sleeps until a deadline on the steady clock, waking at once when a stop is requested.
#include "real_pacer.h"

#include <condition_variable>
#include <mutex>

namespace kestrel {

void RealPacer::Pause(std::chrono::milliseconds duration, std::stop_token stop) {
    const auto scaled = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(duration.count() * m_paceFactor));
    const auto deadline = std::chrono::steady_clock::now() + scaled;
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    // Nothing notifies but the stop, so the predicate is only the stop itself.
    wakeUp.wait_until(lock, stop, deadline, [] { return false; });
}

}  // namespace kestrel
