// The recording observer of the engine's tests.
#include "tests/support/recording_observer.h"

#include "tests/support/trace.h"

namespace kestrel::testing {

// Turns each observer call into one event log entry worded by the trace functions, and at each
// state also copies the record's progress context into a list under the mutex. Snapshots hands
// back a copy of that list, so a test may read it while download threads still append.
std::vector<ContextSnapshot> RecordingObserver::Snapshots() const {
    std::lock_guard lock(m_mutex);
    return m_snapshots;
}

void RecordingObserver::OnState(const DeviceRecord& record, std::int32_t state) {
    // The log gets the state passed in, while the snapshot loads its own from the record.
    m_log.Add(EventKind::State, trace::State(state));
    // Read as the monitor does: the state first, with acquire order, then the context.
    ContextSnapshot snapshot;
    // Moved below the relaxed loads, this one would no longer order them, and a snapshot could
    // pair a new state with older context.
    snapshot.state = record.LoadState();
    snapshot.slot = record.currentSlot.load(std::memory_order_relaxed);
    snapshot.chainEntry = record.currentChainEntry.load(std::memory_order_relaxed);
    snapshot.chainNames = record.chainNames.load();
    snapshot.fileLength = record.currentFileLength.load(std::memory_order_relaxed);
    // Locked just for the append. The log entry was made before it, so with several devices the
    // two orders may differ.
    std::lock_guard lock(m_mutex);
    m_snapshots.push_back(std::move(snapshot));
}

void RecordingObserver::OnFileGroup(const DeviceRecord&, int slot, std::string_view name,
                                    std::uint32_t length) {
    m_log.Add(EventKind::FileGroup, trace::FileGroup(slot, name, length));
}

void RecordingObserver::OnChecksum(const DeviceRecord&, std::uint32_t checksum) {
    m_log.Add(EventKind::Checksum, trace::Checksum(checksum));
}

void RecordingObserver::OnReply(const DeviceRecord&, std::span<const std::uint8_t> reply) {
    m_log.Add(EventKind::Reply, trace::ReplyBytes(std::string_view(
                                    reinterpret_cast<const char*>(reply.data()), reply.size())));
}

void RecordingObserver::OnStaleBytes(const DeviceRecord&, std::span<const std::uint8_t> firstBytes,
                                     std::size_t count) {
    // The view takes its length from the span, so zero bytes among the stale ones are kept; count
    // is passed apart from it.
    m_log.Add(EventKind::StaleBytes,
              trace::StaleBytes(std::string_view(reinterpret_cast<const char*>(firstBytes.data()),
                                                 firstBytes.size()),
                                count));
}

}  // namespace kestrel::testing
