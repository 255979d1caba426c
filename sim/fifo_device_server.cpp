// The device's side of the FIFO handshake, its programming time and its replies.
#include "sim/fifo_device_server.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include "engine/pace_range.h"
#include "posix/sigpipe_block.h"
#include "sim/device_arrivals.h"

namespace kestrel::sim {

namespace {

// A host that closes "PIPE01" shows as a hang-up on it. A backstop look while idle also finds a
// host that came and went between two downloads' opens, which no hang-up reports.
constexpr std::chrono::milliseconds IDLE_LOOK{100};
constexpr std::size_t READ_SIZE = 65536;

}  // namespace

FifoDeviceServer::FifoDeviceServer(DeviceFolder folder, const SimulatorOptions& options,
                                   std::optional<std::filesystem::path> receivedFolder,
                                   DeviceNotice notice)
    : m_folder(std::move(folder)),
      m_options(options),
      m_notice(std::move(notice)),
      m_wake(m_stop.get_token()),
      m_buffer(READ_SIZE) {
    if (receivedFolder) {
        m_received = std::make_unique<ReceivedFiles>(*receivedFolder);
    }
    m_hostToDevice = OpenHostToDevice();
    m_listening = m_hostToDevice.IsOpen() && m_wake.IsOpen() && m_folder.Publish();
    if (m_listening) {
        m_thread = std::jthread([this] { ServeUntilEnd(); });
    }
}

FifoDeviceServer::~FifoDeviceServer() {
    m_stop.request_stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

UniqueFd FifoDeviceServer::OpenHostToDevice() const {
    return UniqueFd(::open(m_folder.HostToDevice().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

UniqueFd FifoDeviceServer::OpenDeviceToHost() const {
    return UniqueFd(::open(m_folder.DeviceToHost().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
}

void FifoDeviceServer::ServeUntilEnd() {
    // Nothing is thrown across the thread: a device that breaks off goes, as a vanished one
    // does, so that no host waits on it, and says why.
    try {
        Serve();
    } catch (...) {
        m_hostToDevice.Reset();
        m_folder.Remove();
        TellBrokeOff(m_notice, m_folder.Path().string());
        m_gone = true;
    }
}

void FifoDeviceServer::Serve() {
    // A reply to a host that has gone fails with EPIPE; the signal must not end the process.
    BlockSigpipeInThisThread();
    for (;;) {
        const SessionEnd end = RunSession();
        if (end == SessionEnd::Stopped) {
            return;
        }
        if (end == SessionEnd::Vanished || end == SessionEnd::Left) {
            m_hostToDevice.Reset();
            const std::string path = m_folder.Path().string();
            m_folder.Remove();
            // Told before it counts as gone, so that a device arriving in its place is told after.
            if (end == SessionEnd::Left && m_notice) {
                m_notice(LeftNotice(path));
            }
            m_gone = true;
            return;
        }
        // A fresh reader forgets the last host's hang-up. It is opened before the old one is
        // closed, so that the FIFO always has a reader and the next host's open never fails.
        UniqueFd next = OpenHostToDevice();
        if (!next.IsOpen()) {
            return;
        }
        m_hostToDevice = std::move(next);
    }
}

// Replies go into "PIPE00", opened when a download begins or, for a host that had not opened its
// end yet, before each piece.
class FifoDeviceServer::Replies final : public ReplyChannel {
public:
    explicit Replies(FifoDeviceServer& server) : m_server(server) {}

    void DownloadBegins() override { OpenIfClosed(); }
    bool Pause(std::chrono::milliseconds duration) override { return m_server.Sleep(duration); }
    bool WriteReplyPiece(std::string_view bytes) override {
        OpenIfClosed();
        return !m_pipe.IsOpen() || m_server.SendToHost(m_pipe.Get(), bytes);
    }

private:
    void OpenIfClosed() {
        if (!m_pipe.IsOpen()) {
            m_pipe = m_server.OpenDeviceToHost();
        }
    }

    FifoDeviceServer& m_server;
    UniqueFd m_pipe;
};

FifoDeviceServer::SessionEnd FifoDeviceServer::RunSession() {
    // Made first, so that the download has ended before its reply pipe closes.
    Replies replies(*this);
    DeviceSession session(m_options, m_received.get());
    for (;;) {
        const WaitResult waited = m_wake.Wait(m_hostToDevice.Get(), POLLIN, IDLE_LOOK);
        if (waited.outcome == WaitOutcome::Stopped) {
            return SessionEnd::Stopped;
        }
        for (;;) {
            const auto count = ::read(m_hostToDevice.Get(), m_buffer.data(), m_buffer.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0 && errno == EAGAIN) {
                break;
            }
            if (count <= 0) {
                // No writer: the host has closed, or one came and went without a byte.
                if (session.InDownload() || (waited.revents & POLLHUP) || count < 0) {
                    return session.Leaves(true) ? SessionEnd::Left : SessionEnd::HostGone;
                }
                break;
            }
            // After a whole download, more bytes are the next one: its host opened the pipes
            // again before this one's hang-up was seen.
            switch (session.Feed(std::span(m_buffer.data(), static_cast<std::size_t>(count)),
                                 replies)) {
                case DeviceSession::FeedEnd::Vanished:
                    return SessionEnd::Vanished;
                case DeviceSession::FeedEnd::ReplyFailed:
                    return SessionEnd::Stopped;
                case DeviceSession::FeedEnd::Going:
                    break;
            }
            if (session.Leaves(false)) {
                return SessionEnd::Left;
            }
        }
    }
}

// False only when stopped; a host that has gone simply does not get the bytes.
bool FifoDeviceServer::SendToHost(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN) {
            if (m_wake.Wait(fd, POLLOUT, std::nullopt).outcome == WaitOutcome::Stopped) {
                return false;
            }
        } else if (errno != EINTR) {
            return true;
        }
    }
    return true;
}

bool FifoDeviceServer::Sleep(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + PacedPause(duration, m_options.pace);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return !m_stop.stop_requested();
        }
        if (m_wake.Wait(-1, 0, left).outcome == WaitOutcome::Stopped) {
            return false;
        }
    }
}

}  // namespace kestrel::sim
