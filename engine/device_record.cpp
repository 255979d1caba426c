// The process's device records.
#include "device_record.h"

namespace kestrel {

std::array<DeviceRecord, MAX_DEVICES> g_deviceRecords;

std::shared_ptr<const ChainNames> SharedChainNames::load() const {
    std::lock_guard lock(m_mutex);
    return m_names;
}

void SharedChainNames::store(std::shared_ptr<const ChainNames> names) {
    std::lock_guard lock(m_mutex);
    m_names.swap(names);
}

std::string DeviceRecord::CurrentChainEntryName() const {
    const auto names = chainNames.load();
    const int entry = currentChainEntry.load(std::memory_order_relaxed);
    if (names == nullptr || entry < 0 || static_cast<std::size_t>(entry) >= names->size()) {
        return {};
    }
    return (*names)[static_cast<std::size_t>(entry)];
}

void ClearRecord(DeviceRecord& record) {
    record.devicePath.clear();
    record.progressBar = 0;
    record.owner = nullptr;
    record.timerId = 0;
    record.bytesSinceTick.store(0);
    record.currentSlot.store(0, std::memory_order_relaxed);
    record.currentChainEntry.store(0, std::memory_order_relaxed);
    record.chainNames.store(nullptr);
    record.currentFileLength.store(0, std::memory_order_relaxed);
    record.PublishState(STATE_READY);
}

void FillRecord(DeviceRecord& record, int device, Owner& owner) {
    record.progressBar = device;
    record.owner = &owner;
    record.timerId = TIMER_ID_BASE + static_cast<std::uint32_t>(device);
    record.bytesSinceTick.store(0);
    record.PublishState(STATE_READY);
}

}  // namespace kestrel
