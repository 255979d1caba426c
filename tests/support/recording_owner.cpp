// The recording owner of the engine's tests.
#include "tests/support/recording_owner.h"

#include "tests/support/trace.h"

namespace kestrel::testing {

// Logs each owner call as a trace text. Both kinds of box count on one NumberedActions, so an
// application box after one error box is number 2. An action runs on the thread that raised the
// box, before the box call returns.
void RecordingOwner::DuringBox(std::size_t number, std::function<void()> action) {
    m_boxes.At(number, std::move(action));
}

void RecordingOwner::ErrorBox(int row, std::string_view text, std::string_view title) {
    m_log.Add(EventKind::ErrorBox, trace::ErrorBox(row, text, title));
    // Counted after the log entry, so whatever the action logs comes after its box.
    m_boxes.Next();
}

void RecordingOwner::ApplicationBox(int row, std::string_view text) {
    m_log.Add(EventKind::ApplicationBox, trace::ApplicationBox(row, text));
    m_boxes.Next();
}

void RecordingOwner::StartMonitorTimer(std::uint32_t timerId) {
    m_log.Add(EventKind::TimerStart, trace::TimerStart(timerId));
}

void RecordingOwner::ResetProgressBar(int row) {
    m_log.Add(EventKind::BarReset, trace::BarReset(row));
}

}  // namespace kestrel::testing
