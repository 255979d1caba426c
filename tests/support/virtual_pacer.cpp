// The virtual pacer of the engine's tests.
#include "tests/support/virtual_pacer.h"

#include "tests/support/trace.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {

// Lets a test act at a download's pauses or hold them; otherwise they return at once. Pause logs
// through m_pauses, then waits while m_held answers true; HoldInState and Release only swap that
// predicate through HoldWhile.
void VirtualPacer::AtPause(std::size_t number, std::function<void()> action) {
    m_pauses.At(number, std::move(action));
}

std::size_t VirtualPacer::PauseCount() const {
    return m_pauses.Count();
}

void VirtualPacer::HoldWhile(std::function<bool()> held) {
    {
        std::lock_guard lock(m_holdMutex);
        m_held = std::move(held);
    }
    m_holdChanged.notify_all();
}

void VirtualPacer::HoldInState(std::int32_t state, const DeviceRecord& record) {
    // Captured by reference: the record must outlive the hold.
    HoldWhile([&record, state] { return record.LoadState() == state; });
}

void VirtualPacer::Release() {
    HoldWhile({});
}

void VirtualPacer::Pause(std::chrono::milliseconds duration, std::stop_token stop) {
    m_pauses.Next([&] { m_log.Add(EventKind::Pause, trace::Pause(duration)); });
    std::unique_lock lock(m_holdMutex);
    // held() runs under m_holdMutex, so it must not call HoldWhile or Release.
    m_holdChanged.wait_for(lock, stop, WAIT_DEADLINE, [this] { return !m_held || !m_held(); });
}

}  // namespace kestrel::testing
