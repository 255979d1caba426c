// One Download of the window as its report tells it: the devices found, each one's file groups,
// checksums, replies, states, errors and bytes, and how the run ended.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/discovery_form.h"
#include "engine/constants.h"
#include "engine/device_record.h"
#include "engine/download_observer.h"
#include "engine/download_threads.h"
#include "engine/held_images.h"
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
    // images: the files checked at the Download, held for its downloads to read; a run at the
    // pace of the window's pacer, under its reply limit (none: no limit).
    WindowRun(std::shared_ptr<const HeldImages> images, double pace,
              std::optional<double> replyTimeoutSeconds);

    // The devices discovery stored in records 0..found-1 (at least one), as listed (with their
    // form and port), and the backend to write them through, which counts their bytes.
    void AddDevices(const std::array<DeviceRecord, MAX_DEVICES>& records, int found,
                    const std::vector<DeviceEntry>& listed, LinkBackend& links);
    LinkBackend& Links() { return *m_links; }
    const ImageSource& Images() const { return *m_images; }
    report::RunLog& Log() { return m_log; }

    void OnState(const DeviceRecord& record, std::int32_t state) override;
    void OnFileGroup(const DeviceRecord& record, int slot, std::string_view name,
                     std::uint32_t length) override;
    void OnChecksum(const DeviceRecord& record, std::uint32_t checksum) override;
    void OnStaleBytes(const DeviceRecord& record, std::span<const std::uint8_t> firstBytes,
                      std::size_t count) override;

    // The window is closing: the devices whose threads have not returned were cut short.
    void MarkInterrupted(const DownloadThreads& threads);

    // Once every download thread has returned; the images are left to the run log to read.
    report::RunReport Finish(const std::array<DeviceRecord, MAX_DEVICES>& records,
                             const ImageSlots& slots, bool interrupted);

private:
    std::shared_ptr<const HeldImages> m_images;
    report::RunReport m_report;
    report::RunClock m_clock;
    report::RunLog m_log{m_clock};
    report::ByteCounts m_bytesWritten{};
    std::optional<report::CountingLinkBackend> m_links;
    int m_found = 0;
};

}  // namespace kestrel
