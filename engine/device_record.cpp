// The process's device records.
#include "device_record.h"

namespace kestrel {

std::array<DeviceRecord, MAX_DEVICES> g_deviceRecords;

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

}  // namespace kestrel
