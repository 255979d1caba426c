// The gadget's endpoint files: descriptors on ep0, the stream from the bulk OUT endpoint, the
// replies to the bulk IN endpoint; control requests meant for the function are refused.
#include "sim/gadget_device_server.h"

#include <fcntl.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "engine/pace_range.h"
#include "sim/device_arrivals.h"

namespace kestrel::sim {

namespace {

// A multiple of every speed's packet size, and larger than any one write of the host, so that a
// transfer arrives in one read.
constexpr std::size_t READ_SIZE = 1 << 20;
constexpr auto INTERRUPT_REPEAT = std::chrono::milliseconds(20);
// After a failed read (the host reset the device, the controller stopped), before reading again.
constexpr auto RETRY_PAUSE = std::chrono::milliseconds(100);
// A blocking read or write on an endpoint file ends with EINTR when this signal comes; FunctionFS
// endpoint files cannot be polled.
constexpr int INTERRUPT_SIGNAL = SIGUSR1;
constexpr std::string_view INTERFACE_NAME = "Kestrel boot loader";

void IgnoreSignal(int) {}

void InstallInterruptHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = IgnoreSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: the interrupted call must return.
        sigaction(INTERRUPT_SIGNAL, &action, nullptr);
    });
}

bool WriteBlock(int fd, const std::vector<std::uint8_t>& block) {
    return ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
}

// False when a stop came first.
bool Sleep(std::chrono::duration<double, std::milli> duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

GadgetDeviceServer::GadgetDeviceServer(const GadgetIdentity& identity, EndpointOrder order,
                                       const std::string& controller,
                                       const SimulatorOptions& options, ReceivedFiles* received,
                                       DeviceNotice notice)
    : m_options(options),
      m_received(received),
      m_notice(std::move(notice)),
      m_name(controller + " " + identity.serialNumber),
      m_controlWake(m_controlStop.get_token()),
      m_buffer(READ_SIZE) {
    InstallInterruptHandler();
    auto gadget = ConfigfsGadget::Create(identity);
    if (!gadget) {
        m_started = gadget.error();
        return;
    }
    m_gadget = std::move(*gadget);
    if (!OpenFunction(order)) {
        return;
    }
    m_controlThread = std::jthread([this] {
        // Nothing is thrown across the thread: control requests go unanswered, which the host
        // sees as a stall, and the device says why.
        try {
            AnswerControlRequests();
        } catch (...) {
            TellBrokeOff(m_notice, m_name);
        }
    });
    if (!m_gadget->Bind(controller)) {
        m_started = "cannot bind " + identity.name + " to the device controller " + controller +
                    ": " + std::strerror(errno);
        return;
    }
    m_serve = std::jthread([this](std::stop_token stop) { ServeUntilEnd(stop); });
}

GadgetDeviceServer::~GadgetDeviceServer() {
    m_serve.request_stop();
    // The unbind ends a transfer in flight; the signal, a wait for the host to enable the endpoint.
    if (m_gadget) {
        m_gadget->Unbind();
    }
    if (m_serve.joinable()) {
        Interrupt(m_serve, m_serveEnded);
        m_serve.join();
    }
    if (m_controlThread.joinable()) {
        m_controlStop.request_stop();
        m_controlThread.join();
    }
}

bool GadgetDeviceServer::OpenFunction(EndpointOrder order) {
    const std::filesystem::path& mount = m_gadget->FunctionFs();
    m_control = UniqueFd(::open((mount / "ep0").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!m_control.IsOpen() || !m_controlWake.IsOpen() ||
        !WriteBlock(m_control.Get(), GadgetDescriptors(order)) ||
        !WriteBlock(m_control.Get(), GadgetStrings(INTERFACE_NAME))) {
        m_started = "cannot describe the device to FunctionFS at " + mount.string() + ": " +
                    std::strerror(errno);
        return false;
    }
    // The kernel numbers the endpoint files in descriptor order.
    const bool inFirst = order == EndpointOrder::InFirst;
    m_deviceToHost =
        UniqueFd(::open((mount / (inFirst ? "ep1" : "ep2")).c_str(), O_RDWR | O_CLOEXEC));
    m_hostToDevice =
        UniqueFd(::open((mount / (inFirst ? "ep2" : "ep1")).c_str(), O_RDWR | O_CLOEXEC));
    if (!m_deviceToHost.IsOpen() || !m_hostToDevice.IsOpen()) {
        m_started =
            "cannot open the endpoint files at " + mount.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void GadgetDeviceServer::Interrupt(std::jthread& thread, const std::atomic<bool>& ended) {
    while (!ended.load()) {
        pthread_kill(thread.native_handle(), INTERRUPT_SIGNAL);
        std::this_thread::sleep_for(INTERRUPT_REPEAT);
    }
}

// Replies go on the bulk IN endpoint; a stop ends every wait.
class GadgetDeviceServer::Replies final : public ReplyChannel {
public:
    Replies(GadgetDeviceServer& server, std::stop_token stop) : m_server(server), m_stop(stop) {}

    bool Pause(std::chrono::milliseconds duration) override {
        return Sleep(PacedPause(duration, m_server.m_options.pace), m_stop);
    }
    bool WriteReplyPiece(std::string_view bytes) override {
        return m_server.WriteTransfer(bytes, m_stop);
    }

private:
    GadgetDeviceServer& m_server;
    std::stop_token m_stop;
};

void GadgetDeviceServer::ServeUntilEnd(std::stop_token stop) {
    // Nothing is thrown across the thread: a device that breaks off leaves the bus, as a
    // vanished one does, so that no host waits on it, and says why.
    try {
        Serve(stop);
    } catch (...) {
        m_gadget->Unbind();
        TellBrokeOff(m_notice, m_name);
        m_gone = true;
    }
    m_serveEnded = true;
}

void GadgetDeviceServer::Serve(std::stop_token stop) {
    Replies replies(*this, stop);
    DeviceSession session(m_options, m_received);
    for (;;) {
        const auto count = ::read(m_hostToDevice.Get(), m_buffer.data(), m_buffer.size());
        // A stop comes with an unbind, which fails the read as a host's reset would.
        if (stop.stop_requested()) {
            break;
        }
        // EINTR is a stop's signal; a zero-length packet ends a transfer and carries nothing.
        if ((count < 0 && errno == EINTR) || count == 0) {
            continue;
        }
        // A failed read or reply: the host reset the device, or the controller stopped.
        bool hostGone = count < 0;
        if (!hostGone) {
            const auto end =
                session.Feed(std::span(m_buffer.data(), static_cast<std::size_t>(count)), replies);
            if (stop.stop_requested()) {
                break;
            }
            if (end == DeviceSession::FeedEnd::Vanished) {
                Depart(Departure::Vanished, session);
                break;
            }
            hostGone = end == DeviceSession::FeedEnd::ReplyFailed;
        }
        if (session.Leaves(hostGone)) {
            Depart(Departure::Left, session);
            break;
        }
        if (hostGone) {
            session.End();
            Sleep(RETRY_PAUSE, stop);
        }
    }
    session.End();
}

void GadgetDeviceServer::Depart(Departure departure, DeviceSession& session) {
    session.End();
    m_gadget->Unbind();
    // Told before it counts as gone, so that a device bound in its place is told after.
    if (departure == Departure::Left && m_notice) {
        m_notice(LeftNotice(m_name));
    }
    m_gone = true;
}

// Each piece goes as one transfer, so that the host reads it as one packet.
bool GadgetDeviceServer::WriteTransfer(std::string_view bytes, std::stop_token stop) {
    while (!stop.stop_requested()) {
        const auto written = ::write(m_deviceToHost.Get(), bytes.data(), bytes.size());
        if (written == static_cast<ssize_t>(bytes.size())) {
            return true;
        }
        if (written >= 0 || errno != EINTR) {
            return false;
        }
    }
    return false;
}

void GadgetDeviceServer::AnswerControlRequests() {
    std::array<usb_functionfs_event, 4> events{};
    for (;;) {
        const WaitOutcome waited =
            m_controlWake.Wait(m_control.Get(), POLLIN, std::nullopt).outcome;
        if (waited == WaitOutcome::Stopped || waited == WaitOutcome::Failed) {
            break;
        }
        const auto count = ::read(m_control.Get(), events.data(), sizeof events);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            break;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(count) / sizeof events[0]; ++i) {
            if (events[i].type != FUNCTIONFS_SETUP) {
                continue;
            }
            // The boot loader takes no control requests: a transfer the wrong way stalls it.
            if (events[i].u.setup.bRequestType & USB_DIR_IN) {
                [[maybe_unused]] const auto refused = ::read(m_control.Get(), nullptr, 0);
            } else {
                [[maybe_unused]] const auto refused = ::write(m_control.Get(), nullptr, 0);
            }
        }
    }
}

}  // namespace kestrel::sim
