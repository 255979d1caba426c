// The process's device records.
#include "device_record.h"

namespace kestrel {

// Keeps the device records and the operations through which a download thread publishes its
// progress and a monitor reads it. FillRecord readies a record, PublishState moves it from state
// to state, and the byte counts and time marks are updated in between. The marks are raw
// steady-clock counts in which zero means none; TimeOf turns them into optional time points.
std::array<DeviceRecord, MAX_DEVICES> g_deviceRecords;

// The pointer is copied under the lock, so the caller holds its own reference and a later store
// cannot free the table it is reading.
std::shared_ptr<const ChainNames> SharedChainNames::load() const {
    std::lock_guard lock(m_mutex);
    return m_names;
}

void SharedChainNames::store(std::shared_ptr<const ChainNames> names) {
    std::lock_guard lock(m_mutex);
    // After the swap the old table sits in the parameter, which is destroyed after the lock, so a
    // table freed here is freed with the mutex released.
    m_names.swap(names);
}

void SentBytes::store(std::uint32_t count) {
    m_inFilePart.store(count, std::memory_order_relaxed);
    m_sinceTick.store(count);
}

std::uint32_t SentBytes::fetch_add(std::uint32_t count) {
    m_inFilePart.fetch_add(count, std::memory_order_relaxed);
    // Gives the count since the last take as it stood before this addition, as std::atomic does.
    return m_sinceTick.fetch_add(count);
}

void DeviceRecord::PublishState(std::int32_t code) {
    if (code == STATE_READY) {
        firstFailure.store(STATE_READY, std::memory_order_relaxed);
        downloadEnded.store(false, std::memory_order_relaxed);
        linkClosed.store(false, std::memory_order_relaxed);
    } else if (IsFailureState(code) &&
               firstFailure.load(std::memory_order_relaxed) == STATE_READY) {
        firstFailure.store(code, std::memory_order_relaxed);
    }
    // Cleared before the state, so that a reader never takes an old state's read for a new one's.
    replyReadSince.store(0, std::memory_order_relaxed);
    state.store(code, std::memory_order_release);
}

void DeviceRecord::MarkReplyReadStarted() {
    // Testing and storing in separate steps relies on one thread alone setting this mark.
    if (replyReadSince.load(std::memory_order_relaxed) == 0) {
        replyReadSince.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                             std::memory_order_relaxed);
    }
}

namespace {

std::optional<std::chrono::steady_clock::time_point> TimeOf(
    const std::atomic<std::chrono::steady_clock::rep>& mark) {
    const auto since = mark.load(std::memory_order_relaxed);
    if (since == 0) {
        return std::nullopt;
    }
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(since));
}

}  // namespace

std::optional<std::chrono::steady_clock::time_point> DeviceRecord::ReplyReadSince() const {
    return TimeOf(replyReadSince);
}

void DeviceRecord::MarkWriteStarted() {
    writeSince.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                     std::memory_order_relaxed);
}

std::optional<std::chrono::steady_clock::time_point> DeviceRecord::WriteSince() const {
    return TimeOf(writeSince);
}

std::string DeviceRecord::CurrentChainEntryName() const {
    const auto names = chainNames.load();
    const int entry = currentChainEntry.load(std::memory_order_relaxed);
    // The table and the index are loaded separately and may not match, hence the range check: with
    // 3 names, index 3 gives an empty name.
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
    record.MarkWriteEnded();
    // Comes last so that its release store follows the resets above; it also resets firstFailure,
    // downloadEnded and replyReadSince.
    record.PublishState(STATE_READY);
}

void FillRecord(DeviceRecord& record, int device, Owner& owner) {
    record.progressBar = device;
    record.owner = &owner;
    // Device 3, for example, gets timer 1125 + 3 = 1128.
    record.timerId = TIMER_ID_BASE + static_cast<std::uint32_t>(device);
    record.bytesSinceTick.store(0);
    record.PublishState(STATE_READY);
}

}  // namespace kestrel
