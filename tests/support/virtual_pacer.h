// A pacer that takes no time: it logs every pause and can act at a chosen one (a stop, a change
// to the files) as if that happened while the download was paused.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/pacer.h"
#include "tests/support/event_log.h"
#include "tests/support/numbered_actions.h"

namespace kestrel::testing {

// Thread-safe: one pacer may serve several download threads.
class VirtualPacer final : public Pacer {
public:
    explicit VirtualPacer(EventLog& log) : m_log(log) {}

    // Runs action during the pause with this number (1 for the first pause).
    void AtPause(std::size_t number, std::function<void()> action);
    std::size_t PauseCount() const;

    void Pause(std::chrono::milliseconds duration, std::stop_token stop) override;
    // It takes no time, but logs the protocol's own durations.
    double PaceFactor() const override { return 1.0; }

private:
    EventLog& m_log;
    NumberedActions m_pauses;
};

}  // namespace kestrel::testing
