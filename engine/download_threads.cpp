// One jthread per device download, each with its own stop source.
#include "download_threads.h"

#include <system_error>

#include "caught_reason.h"
#include "device_download.h"
#include "download_services.h"

namespace kestrel {

// Each Start adds a Download to m_downloads, and its thread raises finished as its last step, so
// callers can poll without joining. Destruction asks all threads to stop before it joins the
// first, so they wind down side by side. JoinAll empties the list, after which indices begin at 0
// again.
DownloadThreads::~DownloadThreads() {
    RequestStopAll();
    JoinAll();
}

std::optional<std::size_t> DownloadThreads::Start(DeviceRecord& record, LinkBackend& links,
                                                  Pacer& pacer, DownloadObserver* observer,
                                                  const ImageSource& images,
                                                  std::function<void()> returned) {
    auto download = std::make_unique<Download>();
    Download* running = download.get();
    bool started = true;
    try {
        running->thread = std::jthread(
            [&record, &links, &pacer, observer, &images, running, returned](std::stop_token stop) {
                const DownloadServices services{links, pacer, stop, observer, images};
                // Nothing is thrown across the thread: a download that breaks off fails alone.
                try {
                    RunDeviceDownload(record, services);
                } catch (...) {
                    EndBrokenDownload(record, services, CaughtReason());
                }
                record.MarkDownloadEnded();
                running->finished.store(true, std::memory_order_release);
                if (returned) {
                    returned();
                }
            });
    } catch (const std::system_error&) {
        record.MarkDownloadEnded();
        running->finished.store(true, std::memory_order_release);
        started = false;
        if (returned) {
            returned();
        }
    }
    m_downloads.push_back(std::move(download));
    if (!started) {
        return std::nullopt;
    }
    return m_downloads.size() - 1;
}

bool DownloadThreads::AnyRunning() const {
    for (std::size_t i = 0; i < m_downloads.size(); ++i) {
        if (IsRunning(i)) {
            return true;
        }
    }
    return false;
}

bool DownloadThreads::IsRunning(std::size_t index) const {
    return index < m_downloads.size() &&
           !m_downloads[index]->finished.load(std::memory_order_acquire);
}

void DownloadThreads::RequestStop(std::size_t index) {
    if (index < m_downloads.size()) {
        m_downloads[index]->thread.request_stop();
    }
}

void DownloadThreads::RequestStopAll() {
    for (auto& download : m_downloads) {
        download->thread.request_stop();
    }
}

void DownloadThreads::JoinAll() {
    for (auto& download : m_downloads) {
        // A failed start leaves an empty jthread, on which join would throw.
        if (download->thread.joinable()) {
            download->thread.join();
        }
    }
    m_downloads.clear();
}

}  // namespace kestrel
