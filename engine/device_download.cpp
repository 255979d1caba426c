// A device download: header, file count, then each slot as plain file, package or chain list.
#include "device_download.h"

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "chain_transfer.h"
#include "download_context.h"
#include "file_announcement.h"
#include "file_rules.h"
#include "file_transfer.h"
#include "image_slot.h"
#include "messages.h"
#include "package_transfer.h"
#include "stale_reply.h"

namespace kestrel {

using namespace std::chrono_literals;

namespace {

// Runs one device's download from opening its link to the final state. Run reads away stale bytes,
// then SendSlots writes the header and file count and walks the slots, handing each to the package
// path or to SendFileGroup. A file group is announced, its data sent and its checksum answered
// before the next slot starts. False from the group path unwinds to Run, which closes the link and
// releases the name tables either way. The context carries the record, the services and the stop
// state through these steps.
class DeviceDownload {
public:
    DeviceDownload(DeviceRecord& record, const DownloadServices& services)
        : m_context(record, services) {}

    void Run();

private:
    // Each returns false when the download ends early (a failure already told, or a stop).
    bool SendSlots(DeviceLink& link);
    bool SendHeaderAndCount(DeviceLink& link, int& fileCount);
    bool SendFileGroup(int slot, FileKind kind, DeviceLink& link);
    bool SendChainList(const FileToSend& list, DeviceLink& link, ImageFile& listFile,
                       std::uint32_t& checksum);
    void ReleaseNameTables();

    DownloadContext m_context;
    // Owned until the download ends; the record's chainNames refers to the one being sent.
    std::vector<std::shared_ptr<const ChainNames>> m_nameTables;
};

void DeviceDownload::Run() {
    DeviceRecord& record = m_context.Record();
    if (DownloadObserver* observer = m_context.Services().observer; observer != nullptr) {
        observer->OnMonitorStart(record);
    }
    record.owner->StartMonitorTimer(record.timerId);
    m_context.SetState(STATE_CONFIGURATION);
    Expected<DeviceLink, OpenRefusal> link =
        OpenDeviceLink(record.devicePath, m_context.Services());
    if (!link) {
        m_context.FailConnection(link.error());
        return;
    }
    // A reply an earlier run left waiting in the device is none of this run's.
    const bool completed = ReadAwayStaleBytes(m_context, *link) && SendSlots(*link);
    CloseDeviceLink(*link);
    record.MarkLinkClosed();
    ReleaseNameTables();
    if (completed) {
        m_context.SetState(STATE_ALL_DONE);
        m_context.Pause(1000ms);
    }
}

bool DeviceDownload::SendSlots(DeviceLink& link) {
    int fileCount = 0;
    if (!SendHeaderAndCount(link, fileCount)) {
        return false;
    }
    for (int slot = 0; slot < fileCount; ++slot) {
        m_context.Record().currentSlot.store(slot, std::memory_order_relaxed);
        const FileKind kind = SlotFileKind(m_context.GetOwner().SlotPath(slot));
        if (kind == FileKind::Package) {
            // A package that fails costs only its own slot.
            SendPackage(slot, m_context, link);
            if (m_context.Stopped()) {
                return false;
            }
            --fileCount;
        } else if (!SendFileGroup(slot, kind, link)) {
            return false;
        }
    }
    return true;
}

bool DeviceDownload::SendHeaderAndCount(DeviceLink& link, int& fileCount) {
    if (!m_context.Pause(1000ms)) {
        return false;
    }
    m_context.SetState(STATE_SEND_HEADER);
    // The pause is part of the condition, so a stop during it ends the download before the count
    // is written.
    if (!m_context.WriteText(link, STREAM_HEADER) || !m_context.Pause(2000ms)) {
        return false;
    }
    m_context.SetState(STATE_SEND_FILE_COUNT);
    fileCount = CountImageFiles(m_context.GetOwner().Slots());
    return m_context.WriteNumber(link, static_cast<std::uint32_t>(fileCount)) &&
           m_context.Pause(1000ms);
}

bool DeviceDownload::SendFileGroup(int slot, FileKind kind, DeviceLink& link) {
    const FileToSend group{slot, kind, std::string(m_context.GetOwner().SlotPath(slot))};
    auto announced = AnnounceFile(m_context, link, group);
    if (!announced) {
        return false;
    }
    std::uint32_t checksum = 0;
    const bool sent = kind == FileKind::ChainList
                          ? SendChainList(group, link, announced->file, checksum)
                          : SendImageData(m_context, link, *announced, checksum);
    return sent && SendChecksumAndWaitForReply(m_context, link, checksum);
}

bool DeviceDownload::SendChainList(const FileToSend& list, DeviceLink& link, ImageFile& listFile,
                                   std::uint32_t& checksum) {
    auto names = std::shared_ptr<ChainNames>(new (std::nothrow) ChainNames());
    if (!names) {
        m_context.ApplicationBox(TEXT_NAME_TABLE_ALLOC);
        return false;
    }
    // The same object is kept here as const while SendChainData fills it through names, so it
    // outlives this call.
    m_nameTables.push_back(names);
    return SendChainData(list, m_context, link, listFile, names, checksum);
}

void DeviceDownload::ReleaseNameTables() {
    // Unpublished before the vector lets go; a monitor that has already loaded the pointer holds
    // its own reference, so its table stays valid.
    m_context.Record().chainNames.store(nullptr);
    m_nameTables.clear();
}

}  // namespace

void RunDeviceDownload(DeviceRecord& record, const DownloadServices& services) {
    DeviceDownload(record, services).Run();
}

void EndBrokenDownload(DeviceRecord& record, const DownloadServices& services,
                       std::string_view reason) noexcept {
    record.chainNames.store(nullptr);
    record.MarkLinkClosed();
    try {
        DownloadContext context(record, services);
        context.FailBrokenOff(reason);
    } catch (...) {
        // The box itself could not be had: the state alone still tells the run that it failed.
        if (!services.stop.stop_requested()) {
            record.PublishState(STATE_CONNECT_ERROR);
        }
    }
}

}  // namespace kestrel
