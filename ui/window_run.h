// One Download of the window as its report tells it: the devices found, each one's file groups,
// checksums, replies, states, errors and bytes, and how the run ended.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "device/discovery_form.h"
#include "engine/constants.h"
#include "engine/device_record.h"
#include "engine/download_observer.h"
#include "engine/image_slot.h"
#include "report/counting_link_backend.h"
#include "report/report.h"
#include "report/run_clock.h"
#include "report/run_log.h"

namespace kestrel {

// Made before discovery; its observer calls come on the download threads, the rest on the
// window's thread.
class WindowRun final : public DownloadObserver {
public:
    WindowRun() = default;

    // The devices discovery stored in records 0..found-1, as listed (with their form and port),
    // and the backend to write them through, which counts their bytes.
    void AddDevices(const std::array<DeviceRecord, MAX_DEVICES>& records, int found,
                    const std::vector<DeviceEntry>& listed, LinkBackend& links);
    LinkBackend& Links() { return *m_links; }
    cli::RunLog& Log() { return m_log; }

    void OnState(const DeviceRecord& record, std::int32_t state) override;
    void OnFileGroup(const DeviceRecord& record, int slot, std::string_view name,
                     std::uint32_t length) override;
    void OnChecksum(const DeviceRecord& record, std::uint32_t checksum) override;
    void OnStaleBytes(const DeviceRecord& record, std::span<const std::uint8_t> firstBytes,
                      std::size_t count) override;

    // Once every download thread has returned; the images are left to the run log to read.
    cli::RunReport Finish(const std::array<DeviceRecord, MAX_DEVICES>& records,
                          const ImageSlots& slots, bool interrupted);

private:
    std::string m_started = cli::RunClock::WallTime();
    cli::RunClock m_clock;
    cli::RunLog m_log{m_clock};
    cli::ByteCounts m_bytesWritten{};
    std::optional<cli::CountingLinkBackend> m_links;
    int m_found = 0;
};

}  // namespace kestrel
