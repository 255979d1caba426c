// Optional listener to a device download's steps, for reports and tests; called on its thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrel {

struct DeviceRecord;

class DownloadObserver {
public:
    virtual ~DownloadObserver() = default;
    // Right after the state is published.
    virtual void OnState(const DeviceRecord& record, std::int32_t state) = 0;
    // Before a file group's name is written: the slot, the name as sent and the length announced.
    virtual void OnFileGroup(const DeviceRecord& record, int slot, std::string_view name,
                             std::uint32_t length) = 0;
    // Before a file group's checksum is written.
    virtual void OnChecksum(const DeviceRecord& record, std::uint32_t checksum) = 0;
    // The reply to the last checksum, as received (REPLY_SIZE bytes, whatever they are), before
    // the state it leads to is published.
    virtual void OnReply(const DeviceRecord& record, std::span<const std::uint8_t> reply) = 0;
    // Bytes that waited on the reply pipe where no reply was due (when the link was opened, or
    // before a checksum) and were read away, so never taken for a reply: count in all, the first
    // of them in firstBytes.
    virtual void OnStaleBytes(const DeviceRecord& record, std::span<const std::uint8_t> firstBytes,
                              std::size_t count) = 0;
    // Right before the record's owner is asked to show a box, start the monitor timer, or reset
    // the bar for a file part: what the owner is asked, kept by a run's record of it.
    virtual void OnErrorBox(const DeviceRecord& /*record*/, std::string_view /*text*/,
                            std::string_view /*title*/) {}
    virtual void OnApplicationBox(const DeviceRecord& /*record*/, std::string_view /*text*/) {}
    virtual void OnMonitorStart(const DeviceRecord& /*record*/) {}
    virtual void OnFilePartStart(const DeviceRecord& /*record*/) {}
};

}  // namespace kestrel
