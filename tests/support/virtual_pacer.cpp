// The virtual pacer of the engine's tests.
#include "tests/support/virtual_pacer.h"

#include "tests/support/trace.h"

namespace kestrel::testing {

// Logs each pause and returns without sleeping, after running the action set for that pause
// number, if there is one.
void VirtualPacer::AtPause(std::size_t number, std::function<void()> action) {
    m_pauses.At(number, std::move(action));
}

std::size_t VirtualPacer::PauseCount() const {
    return m_pauses.Count();
}

void VirtualPacer::Pause(std::chrono::milliseconds duration, std::stop_token) {
    // Logged under the counting lock, so the nth pause entry is the nth pause counted, even with
    // several threads.
    m_pauses.Next([&] { m_log.Add(EventKind::Pause, trace::Pause(duration)); });
}

}  // namespace kestrel::testing
