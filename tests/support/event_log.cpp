// The shared event log of a download under test.
#include "tests/support/event_log.h"

#include <algorithm>

namespace kestrel::testing {

// Collects the events of all fakes in one list, ordered by when each Add gets the mutex, and
// derives the filtered views from it. The readers return copies, so a result does not change when
// more events arrive. Nothing is removed, so the log covers every run made with it.
void EventLog::Add(EventKind kind, std::string text, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    m_events.push_back({kind, std::move(text), std::move(bytes)});
}

std::vector<Event> EventLog::Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<std::string> EventLog::Trace(std::initializer_list<EventKind> kinds) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> trace;
    for (const Event& event : m_events) {
        if (kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), event.kind) != kinds.end()) {
            trace.push_back(event.text);
        }
    }
    return trace;
}

std::vector<std::uint8_t> EventLog::WrittenBytes() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::uint8_t> bytes;
    for (const Event& event : m_events) {
        // Bytes of refused writes are included, since the fake link logs them under the same kind.
        if (event.kind == EventKind::Write) {
            bytes.insert(bytes.end(), event.bytes.begin(), event.bytes.end());
        }
    }
    return bytes;
}

std::vector<std::size_t> EventLog::WriteSizes() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::size_t> sizes;
    for (const Event& event : m_events) {
        if (event.kind == EventKind::Write) {
            sizes.push_back(event.bytes.size());
        }
    }
    return sizes;
}

}  // namespace kestrel::testing
