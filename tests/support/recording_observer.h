// A download observer that logs states, file groups and checksums into the event log, and keeps
// the progress context as it stood at each state.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/device_record.h"
#include "engine/download_observer.h"
#include "tests/support/event_log.h"

namespace kestrel::testing {

// The record's progress context when a state was published.
struct ContextSnapshot {
    std::int32_t state = STATE_READY;
    int slot = 0;
    int chainEntry = 0;
    std::shared_ptr<const ChainNames> chainNames;
    std::uint32_t fileLength = 0;
};

class RecordingObserver final : public DownloadObserver {
public:
    explicit RecordingObserver(EventLog& log) : m_log(log) {}

    std::vector<ContextSnapshot> Snapshots() const;

    void OnState(const DeviceRecord& record, std::int32_t state) override;
    void OnFileGroup(const DeviceRecord& record, int slot, std::string_view name,
                     std::uint32_t length) override;
    void OnChecksum(const DeviceRecord& record, std::uint32_t checksum) override;
    void OnReply(const DeviceRecord& record, std::span<const std::uint8_t> reply) override;
    void OnStaleBytes(const DeviceRecord& record, std::span<const std::uint8_t> firstBytes,
                      std::size_t count) override;

private:
    EventLog& m_log;
    mutable std::mutex m_mutex;
    std::vector<ContextSnapshot> m_snapshots;
};

}  // namespace kestrel::testing
