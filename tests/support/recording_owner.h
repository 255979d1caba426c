// An owner that holds the slots and logs every box, timer start and bar reset instead of showing
// them; a test can act while a chosen box is up (as an operator closing the window would).
#pragma once

#include <cstddef>
#include <functional>

#include "engine/owner.h"
#include "tests/support/event_log.h"
#include "tests/support/numbered_actions.h"

namespace kestrel::testing {

class RecordingOwner final : public Owner {
public:
    explicit RecordingOwner(EventLog& log) : m_log(log) {}

    // Runs action while the box with this number (1 for the first, either kind) is up.
    void DuringBox(std::size_t number, std::function<void()> action);

    void ErrorBox(int row, std::string_view text, std::string_view title) override;
    void ApplicationBox(int row, std::string_view text) override;
    void StartMonitorTimer(std::uint32_t timerId) override;
    void ResetProgressBar(int row) override;

private:
    EventLog& m_log;
    NumberedActions m_boxes;
};

}  // namespace kestrel::testing
