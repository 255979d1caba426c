// The record of one attached device, shared without locks by its download thread and the window.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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

// The bytes a download has written, counted twice: since the monitor's last take, and in the file
// part being sent, so that a download's end shows its count however few ticks saw it. Keeps the
// interface of the std::atomic it stands in for: the download's store begins a file part, its
// fetch_add counts a write, the monitor's exchange takes.
class SentBytes {
public:
    void store(std::uint32_t count);
    std::uint32_t fetch_add(std::uint32_t count);
    std::uint32_t exchange(std::uint32_t count) { return m_sinceTick.exchange(count); }
    std::uint32_t load() const { return m_sinceTick.load(); }
    SentBytes& operator=(std::uint32_t count) {
        store(count);
        return *this;
    }
    // Bytes written since the file part began.
    std::uint32_t InFilePart() const { return m_inFilePart.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> m_sinceTick{0};
    std::atomic<std::uint32_t> m_inFilePart{0};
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
    // Bytes written since the monitor last took the count (atomic add; atomic exchange with 0),
    // and since the file part began.
    SentBytes bytesSinceTick;
    std::uint32_t timerId = 0;
    std::atomic<int> currentSlot{0};
    std::atomic<int> currentChainEntry{0};
    SharedChainNames chainNames;
    std::atomic<std::uint32_t> currentFileLength{0};
    // Kept for the download's end, which a tick may see long after: the first failure state the
    // download published (STATE_READY while none), when the download began to read the reply of
    // the state it is in (0: it has not), when the write under way began (0: none is), and
    // whether the download thread has returned (nothing in the record changes after that).
    std::atomic<std::int32_t> firstFailure{STATE_READY};
    std::atomic<std::chrono::steady_clock::rep> replyReadSince{0};
    std::atomic<std::chrono::steady_clock::rep> writeSince{0};
    std::atomic<bool> downloadEnded{false};
    // Stored before the state that follows: the download has closed its link and sends nothing
    // more, so its STATE_ALL_DONE is the download's end, not that of a package with more to come.
    std::atomic<bool> linkClosed{false};

    std::int32_t LoadState() const { return state.load(std::memory_order_acquire); }
    // STATE_READY begins a download (the Download command fills the record): it forgets the kept
    // failure and the end of the download before.
    void PublishState(std::int32_t code);
    // Download thread: it starts to read the reply; the first call after a state counts.
    void MarkReplyReadStarted();
    // Read after LoadState: no earlier than the publication of the state it gave; nullopt when
    // the download has not begun to read a reply since.
    std::optional<std::chrono::steady_clock::time_point> ReplyReadSince() const;
    // Download thread: a link write begins, and has returned.
    void MarkWriteStarted();
    void MarkWriteEnded() { writeSince.store(0, std::memory_order_relaxed); }
    // When the write under way began; nullopt when none is.
    std::optional<std::chrono::steady_clock::time_point> WriteSince() const;
    void MarkLinkClosed() { linkClosed.store(true, std::memory_order_relaxed); }
    bool LinkClosed() const { return linkClosed.load(std::memory_order_relaxed); }
    // The download thread's last word, after which its record holds still.
    void MarkDownloadEnded() { downloadEnded.store(true, std::memory_order_release); }
    // Read before the fields it vouches for.
    bool DownloadEnded() const { return downloadEnded.load(std::memory_order_acquire); }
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
