// The device's side of the FIFO handshake, its programming time and its replies.
#include "sim/fifo_device_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>

#include <array>
#include <cerrno>

namespace kestrel::sim {

namespace {

// A host that closes "PIPE01" shows as a hang-up on it. A backstop look while idle also finds a
// host that came and went between two downloads' opens, which no hang-up reports.
constexpr int IDLE_LOOK_MS = 100;
constexpr std::size_t READ_SIZE = 65536;

// A reply to a host that has gone fails with EPIPE; the signal must not end the process.
void BlockSigpipeInThisThread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// poll() on fd and the wake descriptor; the revents of fd, or nullopt when stopped.
std::optional<short> PollWithWake(int fd, short events, int wake, int timeoutMs,
                                  std::stop_token stop) {
    std::array<pollfd, 2> fds{{{fd, events, 0}, {wake, POLLIN, 0}}};
    while (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno == EINTR) {
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    return fds[0].revents;
}

}  // namespace

FifoDeviceServer::FifoDeviceServer(DeviceFolder folder, const SimulatorOptions& options,
                                   std::optional<std::filesystem::path> receivedFolder)
    : m_folder(std::move(folder)),
      m_options(options),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_buffer(READ_SIZE) {
    if (receivedFolder) {
        m_received = std::make_unique<ReceivedFiles>(*receivedFolder);
    }
    m_hostToDevice = OpenHostToDevice();
    m_listening = m_hostToDevice.IsOpen() && m_wake.IsOpen();
    if (m_listening) {
        m_thread = std::jthread([this](std::stop_token stop) { Serve(stop); });
    }
}

FifoDeviceServer::~FifoDeviceServer() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

UniqueFd FifoDeviceServer::OpenHostToDevice() const {
    return UniqueFd(::open(m_folder.HostToDevice().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

UniqueFd FifoDeviceServer::OpenDeviceToHost() const {
    return UniqueFd(::open(m_folder.DeviceToHost().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
}

void FifoDeviceServer::Serve(std::stop_token stop) {
    BlockSigpipeInThisThread();
    const std::stop_callback wakeUp(stop, [this] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake.Get(), &one, sizeof one);
    });
    for (;;) {
        const SessionEnd end = RunSession(stop);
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

FifoDeviceServer::SessionEnd FifoDeviceServer::RunSession(std::stop_token stop) {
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
        const auto revents =
            PollWithWake(m_hostToDevice.Get(), POLLIN, m_wake.Get(), IDLE_LOOK_MS, stop);
        if (!revents) {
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
                if (loader || (*revents & POLLHUP) || count < 0) {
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
            if (!SendDueReplies(*loader, replyPipe, stop)) {
                return end(SessionEnd::Stopped);
            }
        }
    }
}

bool FifoDeviceServer::SendDueReplies(BootLoader& loader, UniqueFd& replyPipe,
                                      std::stop_token stop) {
    while (auto reply = loader.TakeReply()) {
        if (!Sleep(std::chrono::milliseconds(m_options.programMs), stop)) {
            return false;
        }
        for (std::size_t piece = 0; piece < reply->pieces.size(); ++piece) {
            if (piece > 0 && !Sleep(REPLY_PIECE_GAP, stop)) {
                return false;
            }
            // A host that had not opened its end yet may have done so by now.
            if (!replyPipe.IsOpen()) {
                replyPipe = OpenDeviceToHost();
            }
            if (replyPipe.IsOpen() && !WriteAll(replyPipe.Get(), reply->pieces[piece], stop)) {
                return false;
            }
        }
    }
    return true;
}

// False only when stopped; a host that has gone simply does not get the bytes.
bool FifoDeviceServer::WriteAll(int fd, std::string_view bytes, std::stop_token stop) {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN) {
            if (!PollWithWake(fd, POLLOUT, m_wake.Get(), -1, stop)) {
                return false;
            }
        } else if (errno != EINTR) {
            return true;
        }
    }
    return true;
}

bool FifoDeviceServer::Sleep(std::chrono::milliseconds duration, std::stop_token stop) {
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double, std::milli>(duration.count() * m_options.pace));
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return !stop.stop_requested();
        }
        std::array<pollfd, 1> fds{{{m_wake.Get(), POLLIN, 0}}};
        ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (stop.stop_requested()) {
            return false;
        }
    }
}

}  // namespace kestrel::sim
