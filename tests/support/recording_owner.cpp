// The recording owner of the engine's tests.
#include "tests/support/recording_owner.h"

#include "tests/support/trace.h"

namespace kestrel::testing {

void RecordingOwner::DuringBox(std::size_t number, std::function<void()> action) {
    std::lock_guard lock(m_mutex);
    m_actions[number] = std::move(action);
}

void RecordingOwner::ErrorBox(int row, std::string_view text, std::string_view title) {
    m_log.Add(EventKind::ErrorBox, trace::ErrorBox(row, text, title));
    BoxShown();
}

void RecordingOwner::ApplicationBox(int row, std::string_view text) {
    m_log.Add(EventKind::ApplicationBox, trace::ApplicationBox(row, text));
    BoxShown();
}

void RecordingOwner::StartMonitorTimer(std::uint32_t timerId) {
    m_log.Add(EventKind::TimerStart, trace::TimerStart(timerId));
}

void RecordingOwner::ResetProgressBar(int row) {
    m_log.Add(EventKind::BarReset, trace::BarReset(row));
}

void RecordingOwner::BoxShown() {
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_actions.find(++m_boxCount);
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
