// A device download: header, file count, then each slot as plain file, package or chain list.
#include "device_download.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "chain_list.h"
#include "download_context.h"
#include "file_length.h"
#include "file_transfer.h"
#include "image_file.h"
#include "image_slot.h"
#include "messages.h"
#include "package_transfer.h"

namespace kestrel {

using namespace std::chrono_literals;

namespace {

class DeviceDownload {
public:
    DeviceDownload(DeviceRecord& record, const DownloadServices& services)
        : m_context(record, services) {}

    void Run();

private:
    // Each returns false when the download ends early (a failure already told, or a stop).
    bool SendSlots(DeviceLink& link);
    bool SendHeaderAndCount(DeviceLink& link, int& fileCount);
    bool SendFileGroup(int slot, DeviceLink& link);
    bool SendPlainData(DeviceLink& link, ImageFile& file, std::uint32_t& checksum);
    bool SendChainData(int slot, DeviceLink& link, ImageFile& listFile, std::uint32_t& checksum);
    bool SendListedFile(int slot, int entry, DeviceLink& link, std::uint32_t& checksum);
    void FailFileOpen(std::string_view text);
    void ReleaseNameTables();

    DownloadContext m_context;
    // Owned until the download ends; the record's chainNames refers to the one being sent.
    std::vector<std::shared_ptr<const ChainNames>> m_nameTables;
};

void DeviceDownload::Run() {
    DeviceRecord& record = m_context.Record();
    record.owner->StartMonitorTimer(record.timerId);
    m_context.SetState(STATE_CONFIGURATION);
    OpenRefusal refusal = OpenRefusal::NotThere;
    std::optional<DeviceLink> link =
        OpenDeviceLink(record.devicePath, m_context.Services(), refusal);
    if (!link) {
        if (!m_context.Stopped()) {
            m_context.FailConnect(refusal);
        }
        return;
    }
    const bool completed = SendSlots(*link);
    CloseDeviceLink(*link);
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
        if (IsPackage(m_context.GetOwner().SlotPath(slot))) {
            // A package that fails costs only its own slot.
            SendPackage(slot, m_context, link);
            if (m_context.Ended()) {
                return false;
            }
            --fileCount;
        } else if (!SendFileGroup(slot, link)) {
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
    const std::array<std::uint8_t, 4> header = {'M', 'C', 'I', 'F'};
    if (!m_context.Write(link, header) || !m_context.Pause(2000ms)) {
        return false;
    }
    m_context.SetState(STATE_SEND_FILE_COUNT);
    fileCount = CountImageFiles(m_context.GetOwner().Slots());
    return m_context.WriteNumber(link, static_cast<std::uint32_t>(fileCount)) &&
           m_context.Pause(1000ms);
}

bool DeviceDownload::SendFileGroup(int slot, DeviceLink& link) {
    DeviceRecord& record = m_context.Record();
    Owner& owner = m_context.GetOwner();
    const std::string path(owner.SlotPath(slot));
    const std::uint64_t fileLength = GetFileLength(m_context, path);
    if (m_context.Stopped()) {
        return false;
    }
    if (fileLength > MAX_WIRE_LENGTH) {
        FailFileOpen(TEXT_FILE_TOO_LARGE);
        return false;
    }
    const auto length = static_cast<std::uint32_t>(fileLength);
    owner.SetSlotSize(slot, length);
    record.currentFileLength.store(length, std::memory_order_relaxed);
    auto file = ImageFile::Open(path);
    if (!file) {
        FailFileOpen(TEXT_CANNOT_OPEN_ROM);
        return false;
    }
    const bool chainList = IsChainList(path);
    if (chainList) {
        if (const auto refusal = ChainListLimitRefusal(path)) {
            m_context.ApplicationBox(*refusal);
            FailFileOpen(TEXT_CANNOT_OPEN_ROM);
            return false;
        }
    }
    const std::string_view baseName = GetBaseName(path);
    std::array<std::uint8_t, NAME_FIELD_SIZE> nameField{};
    std::copy_n(baseName.begin(), std::min(baseName.size(), NAME_FIELD_SIZE), nameField.begin());

    m_context.NotifyFileGroup(slot, baseName.substr(0, NAME_FIELD_SIZE), length);
    m_context.SetState(STATE_SEND_FILE_NAME);
    if (!m_context.Write(link, nameField) || !m_context.Pause(1000ms)) {
        return false;
    }
    m_context.SetState(STATE_SEND_LENGTH);
    if (!m_context.WriteNumber(link, length) || !m_context.Pause(1000ms)) {
        return false;
    }
    std::uint32_t checksum = 0;
    const bool sent = chainList ? SendChainData(slot, link, *file, checksum)
                                : SendPlainData(link, *file, checksum);
    return sent && SendChecksumAndWaitForReply(m_context, link, checksum);
}

bool DeviceDownload::SendPlainData(DeviceLink& link, ImageFile& file, std::uint32_t& checksum) {
    DeviceRecord& record = m_context.Record();
    record.bytesSinceTick.store(0);
    record.currentChainEntry.store(0, std::memory_order_relaxed);
    record.chainNames.store(nullptr);
    m_context.ResetProgressBar();
    m_context.SetState(STATE_SEND_IMAGE);
    return SendFileData(m_context, link, file, std::nullopt, checksum);
}

bool DeviceDownload::SendChainData(int slot, DeviceLink& link, ImageFile& listFile,
                                   std::uint32_t& checksum) {
    auto names = std::shared_ptr<ChainNames>(new (std::nothrow) ChainNames());
    if (!names) {
        m_context.ApplicationBox(TEXT_NAME_TABLE_ALLOC);
        return false;
    }
    m_nameTables.push_back(names);
    RegionTable table;
    if (!ReadChainList(m_context, slot, table, *names)) {
        FailFileOpen(TEXT_CANNOT_OPEN_ROM);
        return false;
    }
    if (m_context.Stopped()) {
        return false;
    }
    m_context.SetState(STATE_SEND_REGION_INFO);
    const std::array<std::uint8_t, 7> signature = {'N', '0', '0', '0', 'F', 'F', '\n'};
    checksum = RegionChecksum(table);
    if (!m_context.Write(link, signature) || !m_context.WriteNumber(link, checksum) ||
        !m_context.WriteNumber(link, table.count) ||
        !m_context.Write(link, EncodeRegionEntries(table))) {
        return false;
    }
    listFile.Close();
    for (int entry = 0; entry < static_cast<int>(names->size()); ++entry) {
        if (!SendListedFile(slot, entry, link, checksum)) {
            return false;
        }
    }
    return true;
}

bool DeviceDownload::SendListedFile(int slot, int entry, DeviceLink& link,
                                    std::uint32_t& checksum) {
    DeviceRecord& record = m_context.Record();
    Owner& owner = m_context.GetOwner();
    const std::shared_ptr<const ChainNames>& names = m_nameTables.back();
    record.bytesSinceTick.store(0);
    record.currentChainEntry.store(entry, std::memory_order_relaxed);
    record.chainNames.store(names);
    m_context.ResetProgressBar();
    const std::string path = ReplaceFileName(owner.SlotPath(slot), (*names)[entry]);
    const std::uint64_t fileLength = GetFileLength(m_context, path);
    if (m_context.Stopped()) {
        return false;
    }
    if (fileLength > MAX_WIRE_LENGTH) {
        FailFileOpen(TEXT_FILE_TOO_LARGE);
        return false;
    }
    const auto length = static_cast<std::uint32_t>(fileLength);
    record.currentFileLength.store(length, std::memory_order_relaxed);
    owner.SetSlotSize(slot, length);
    auto file = ImageFile::Open(path);
    if (!file) {
        FailFileOpen(TEXT_CANNOT_OPEN_ROM);
        return false;
    }
    m_context.SetState(STATE_SEND_CHAIN_IMAGE);
    return SendFileData(m_context, link, *file, std::nullopt, checksum);
}

void DeviceDownload::FailFileOpen(std::string_view text) {
    if (m_context.Stopped()) {
        return;
    }
    m_context.SetState(STATE_FILE_OPEN_ERROR);
    m_context.ErrorBox(text, TITLE_FILE_ERROR);
}

void DeviceDownload::ReleaseNameTables() {
    m_context.Record().chainNames.store(nullptr);
    m_nameTables.clear();
}

}  // namespace

unsigned RunDeviceDownload(DeviceRecord& record, const DownloadServices& services) {
    DeviceDownload(record, services).Run();
    return 0;
}

}  // namespace kestrel
