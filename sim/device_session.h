// One device's downloads, one after another, over whatever carries the host's bytes: the FIFO
// server and the gadget server each feed it and give it their own way to wait and to reply.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sim/boot_loader.h"
#include "sim/received_files.h"
#include "sim/simulated_devices.h"

namespace kestrel::sim {

// What a server does for its session; both calls return false when the server is stopping or its
// reply cannot go.
class ReplyChannel {
public:
    virtual ~ReplyChannel() = default;
    // A new download has begun.
    virtual void DownloadBegins() {}
    // Waits the device's own time, scaled by the pace.
    virtual bool Pause(std::chrono::milliseconds duration) = 0;
    virtual bool WriteReplyPiece(std::string_view bytes) = 0;
};

class DeviceSession {
public:
    enum class FeedEnd { Going, Vanished, ReplyFailed };

    // received may be null: nothing is kept.
    DeviceSession(const SimulatorOptions& options, ReceivedFiles* received);
    ~DeviceSession() { End(); }
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // After a whole download, more bytes are the next one.
    FeedEnd Feed(std::span<const std::uint8_t> bytes, ReplyChannel& channel);
    // The host has gone: what has come of the download is kept as it is.
    void End();
    bool InDownload() const { return m_loader.has_value(); }
    // The reply to the download's last file group has been sent (a silent device's download
    // ends only when its host goes).
    bool DownloadEnded() const {
        return m_loader && m_loader->Finished() && !m_options.faults.silent;
    }
    // With leaveAfterDownload, whether the device leaves now: its download has ended, or the host
    // has gone (hostGone) after at least one byte of it.
    bool Leaves(bool hostGone) const {
        return m_options.leaveAfterDownload && (DownloadEnded() || (hostGone && InDownload()));
    }

private:
    bool SendDueReplies(ReplyChannel& channel);

    const SimulatorOptions& m_options;
    ReceivedFiles* m_received;
    std::optional<BootLoader> m_loader;
    bool m_problemLogged = false;
};

}  // namespace kestrel::sim
