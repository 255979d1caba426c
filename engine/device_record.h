// The record of one attached device, shared without locks by its download thread and the window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "chain_list.h"
#include "constants.h"
#include "download_state.h"

namespace kestrel {

class Owner;

// The record's reference to the name table being sent, replaced whole by the download thread and
// read whole by the monitor. It keeps the interface of the std::atomic it stands in for; a mutex
// guards it because this standard library's std::atomic<std::shared_ptr> ends a load without
// release order, a race that ThreadSanitizer reports when a store follows on another thread.
class SharedChainNames {
public:
    std::shared_ptr<const ChainNames> load() const;
    void store(std::shared_ptr<const ChainNames> names);
    SharedChainNames& operator=(std::shared_ptr<const ChainNames> names) {
        store(std::move(names));
        return *this;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const ChainNames> m_names;
};

// One writer (the download thread) and one reader (the window's thread). Every progress-context
// field is stored before the state that first shows it; state is stored with release order and
// read first with acquire order, so a reader that sees a state also sees the context it needs.
struct DeviceRecord {
    // Written by discovery before the download thread starts.
    std::string devicePath;
    // The device's row: its bar, its text and its boxes.
    int progressBar = 0;
    std::atomic<std::int32_t> state{STATE_READY};
    Owner* owner = nullptr;
    // Bytes written since the monitor last took the count (atomic add; atomic exchange with 0).
    std::atomic<std::uint32_t> bytesSinceTick{0};
    std::uint32_t timerId = 0;
    std::atomic<int> currentSlot{0};
    std::atomic<int> currentChainEntry{0};
    SharedChainNames chainNames;
    std::atomic<std::uint32_t> currentFileLength{0};

    std::int32_t LoadState() const { return state.load(std::memory_order_acquire); }
    void PublishState(std::int32_t code) { state.store(code, std::memory_order_release); }
    // Monitor side: the bytes written since the last take, leaving 0.
    std::uint32_t TakeBytesSinceTick() { return bytesSinceTick.exchange(0); }
    // Monitor side: the name of the listed image being sent; empty when no table holds it.
    std::string CurrentChainEntryName() const;
};

// Zeroes every field, as the Download command does to record 0 before discovery.
void ClearRecord(DeviceRecord& record);
// Readies the record of device (0..7) for its download, before its thread starts: its row's bar
// and timer, owner, no bytes counted, STATE_READY. devicePath stays as discovery wrote it.
void FillRecord(DeviceRecord& record, int device, Owner& owner);

// The one table of device records of the process; record d is row d and timer TIMER_ID_BASE + d.
extern std::array<DeviceRecord, MAX_DEVICES> g_deviceRecords;

}  // namespace kestrel
