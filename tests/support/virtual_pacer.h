// A pacer that takes no time: it logs every pause and can act at a chosen one (a stop, a change
// to the files) as if that happened while the download was paused, or hold the pauses while a
// test looks at what is under way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "engine/device_record.h"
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
    // From now on each pause, once logged, lasts while held() is true: until Release, a stop or
    // the wait deadline. held is asked again at each Hold call and Release.
    void HoldWhile(std::function<bool()> held);
    // Holds the record's download (the program's first record unless told) in state, until
    // released or told another, which lets a download held in the first go on to the next.
    void HoldInState(std::int32_t state, const DeviceRecord& record = g_deviceRecords[0]);
    // Every pause goes on at once again.
    void Release();

    void Pause(std::chrono::milliseconds duration, std::stop_token stop) override;
    // It takes no time, but logs the protocol's own durations.
    double PaceFactor() const override { return 1.0; }

private:
    EventLog& m_log;
    NumberedActions m_pauses;
    std::mutex m_holdMutex;
    std::condition_variable_any m_holdChanged;
    std::function<bool()> m_held;
};

}  // namespace kestrel::testing
