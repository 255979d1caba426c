// The virtual pacer of the engine's tests.
#include "tests/support/virtual_pacer.h"

#include "tests/support/trace.h"

namespace kestrel::testing {

void VirtualPacer::AtPause(std::size_t number, std::function<void()> action) {
    std::lock_guard lock(m_mutex);
    m_actions[number] = std::move(action);
}

std::size_t VirtualPacer::PauseCount() const {
    std::lock_guard lock(m_mutex);
    return m_pauseCount;
}

void VirtualPacer::Pause(std::chrono::milliseconds duration, std::stop_token) {
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        m_log.Add(EventKind::Pause, trace::Pause(duration));
        const auto found = m_actions.find(++m_pauseCount);
        if (found != m_actions.end()) {
            action = std::move(found->second);
            m_actions.erase(found);
        }
    }
    if (action) {
        action();
    }
}

}  // namespace kestrel::testing
