// The device's side of the FIFO handshake, its programming time and its replies.
#include "sim/fifo_device_server.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include "posix/sigpipe_block.h"

namespace kestrel::sim {

namespace {

// A host that closes "PIPE01" shows as a hang-up on it. A backstop look while idle also finds a
// host that came and went between two downloads' opens, which no hang-up reports.
constexpr std::chrono::milliseconds IDLE_LOOK{100};
constexpr std::size_t READ_SIZE = 65536;

}  // namespace

FifoDeviceServer::FifoDeviceServer(DeviceFolder folder, const SimulatorOptions& options,
                                   std::optional<std::filesystem::path> receivedFolder)
    : m_folder(std::move(folder)),
      m_options(options),
      m_wake(m_stop.get_token()),
      m_buffer(READ_SIZE) {
    if (receivedFolder) {
        m_received = std::make_unique<ReceivedFiles>(*receivedFolder);
    }
    m_hostToDevice = OpenHostToDevice();
    m_listening = m_hostToDevice.IsOpen() && m_wake.IsOpen();
    if (m_listening) {
        m_thread = std::jthread([this] { Serve(); });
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

void FifoDeviceServer::Serve() {
    // A reply to a host that has gone fails with EPIPE; the signal must not end the process.
    BlockSigpipeInThisThread();
    for (;;) {
        const SessionEnd end = RunSession();
        if (end == SessionEnd::Stopped) {
            return;
        }
        if (end == SessionEnd::Vanished) {
            m_hostToDevice.Reset();
            m_folder.Remove();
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

FifoDeviceServer::SessionEnd FifoDeviceServer::RunSession() {
    std::optional<BootLoader> loader;
    UniqueFd replyPipe;
    bool problemLogged = false;
    const auto end = [&loader](SessionEnd how) {
        if (loader) {
            loader->EndSession();
        }
        return how;
    };
    for (;;) {
        const WaitResult waited = m_wake.Wait(m_hostToDevice.Get(), POLLIN, IDLE_LOOK);
        if (waited.outcome == WaitOutcome::Stopped) {
            return end(SessionEnd::Stopped);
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
                if (loader || (waited.revents & POLLHUP) || count < 0) {
                    return end(SessionEnd::HostGone);
                }
                break;
            }
            // After a whole download, more bytes are the next one: its host opened the pipes
            // again before this one's hang-up was seen.
            if (!loader || loader->Finished()) {
                if (m_received) {
                    m_received->BeginSession();
                }
                loader.emplace(m_options.faults, m_received.get(), false);
                problemLogged = false;
                if (!replyPipe.IsOpen()) {
                    replyPipe = OpenDeviceToHost();
                }
            }
            loader->Feed(std::span(m_buffer.data(), static_cast<std::size_t>(count)));
            if (m_received && !problemLogged && !loader->Problem().empty()) {
                m_received->LogSessionProblem(loader->Problem());
                problemLogged = true;
            }
            if (loader->Vanished()) {
                return end(SessionEnd::Vanished);
            }
            if (!SendDueReplies(*loader, replyPipe)) {
                return end(SessionEnd::Stopped);
            }
        }
    }
}

bool FifoDeviceServer::SendDueReplies(BootLoader& loader, UniqueFd& replyPipe) {
    while (auto reply = loader.TakeReply()) {
        if (!Sleep(std::chrono::milliseconds(m_options.programMs))) {
            return false;
        }
        for (std::size_t piece = 0; piece < reply->pieces.size(); ++piece) {
            if (piece > 0 && !Sleep(REPLY_PIECE_GAP)) {
                return false;
            }
            // A host that had not opened its end yet may have done so by now.
            if (!replyPipe.IsOpen()) {
                replyPipe = OpenDeviceToHost();
            }
            if (replyPipe.IsOpen() && !WriteAll(replyPipe.Get(), reply->pieces[piece])) {
                return false;
            }
        }
    }
    return true;
}

// False only when stopped; a host that has gone simply does not get the bytes.
bool FifoDeviceServer::WriteAll(int fd, std::string_view bytes) {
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
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double, std::milli>(duration.count() * m_options.pace));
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
