// The download threads of one Download: started on their records, stopped and joined together.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "device_record.h"
#include "download_observer.h"
#include "image_source.h"
#include "link_backend.h"
#include "pacer.h"

namespace kestrel {

// Owned by the window's (or the command line's) thread. Destroying it stops and joins every
// thread, so no download outlives the records, slots, links and pacer it was given.
class DownloadThreads {
public:
    DownloadThreads() = default;
    DownloadThreads(const DownloadThreads&) = delete;
    DownloadThreads& operator=(const DownloadThreads&) = delete;
    ~DownloadThreads();

    // Starts RunDeviceDownload on record in a thread of its own, which marks the record's download
    // ended when it returns (at once when it cannot start); the index of that thread, or
    // nullopt when the system could not start one. A failed start uses up its index all the
    // same, so that indices follow the order of the calls. The download reads its files from
    // images, which must outlive the thread. returned, if any, is called on the thread as its
    // last act, once IsRunning is false.
    std::optional<std::size_t> Start(DeviceRecord& record, LinkBackend& links, Pacer& pacer,
                                     DownloadObserver* observer = nullptr,
                                     const ImageSource& images = FileSystemImages(),
                                     std::function<void()> returned = {});
    // True while any thread started here has not yet returned.
    bool AnyRunning() const;
    bool IsRunning(std::size_t index) const;
    // Asks one download, or all, to stop; they return promptly without writing more.
    void RequestStop(std::size_t index);
    void RequestStopAll();
    // Waits for every thread and forgets them.
    void JoinAll();

private:
    struct Download {
        std::atomic<bool> finished{false};
        std::jthread thread;
    };
    std::vector<std::unique_ptr<Download>> m_downloads;
};

}  // namespace kestrel
