// One log that every fake of a download appends to, so a test sees the exact interleaving of
// writes, reads, pauses, states and boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace kestrel::testing {

enum class EventKind {
    Open,
    Write,
    Read,
    ReadWaiting,
    Close,
    Pause,
    State,
    ErrorBox,
    ApplicationBox,
    TimerStart,
    BarReset,
    FileGroup,
    Checksum,
    StaleBytes,
    Reply,
};

struct Event {
    EventKind kind;
    // How the event reads in a trace (see trace.h).
    std::string text;
    // The bytes of a write.
    std::vector<std::uint8_t> bytes;
};

// Thread-safe; a test reads it once the download has returned.
class EventLog {
public:
    void Add(EventKind kind, std::string text, std::vector<std::uint8_t> bytes = {});

    std::vector<Event> Events() const;
    // The texts of the events of the given kinds, in order; of every event when kinds is empty.
    std::vector<std::string> Trace(std::initializer_list<EventKind> kinds = {}) const;
    // Every byte written to the output pipe, in order.
    std::vector<std::uint8_t> WrittenBytes() const;
    // The size of every write call, in order.
    std::vector<std::size_t> WriteSizes() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

}  // namespace kestrel::testing
