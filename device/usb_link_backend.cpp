// Pipes of USB devices on one libusb context, with the event thread that completes their transfers.
#include "device/usb_link_backend.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "device/usb_transfer.h"
#include "engine/constants.h"

namespace kestrel {

namespace {

constexpr std::string_view PIPE_NAME_PREFIX = "PIPE";
constexpr std::size_t PIPE_NUMBER_DIGITS = 2;
constexpr std::uint8_t ENDPOINT_DIRECTION_IN = LIBUSB_ENDPOINT_IN;
// USB has no read that does not wait: the host must ask the device. Bytes the device holds ready
// go on the bus the next time the controller polls the endpoint, within a frame (1 ms); fifty
// leave room for a busy bus and the event thread. When nothing waits, which is the rule, the whole
// limit is paid, once when the link opens and once before each checksum: small beside the
// protocol's own 1000 ms pause there.
constexpr std::chrono::milliseconds WAITING_READ_LIMIT{50};

LibusbContextPtr CreateContext() {
    // Devices are found through udev and opened by their node; libusb's own scan is not wanted.
    libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY);
    libusb_context* context = nullptr;
    if (libusb_init(&context) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    return LibusbContextPtr(context);
}

struct PipeAddress {
    std::string devicePath;
    std::string_view name;  // a view into the parsed path
    int endpointIndex = 0;
};

// "<devicePath>/PIPEnn" with nn two decimal digits.
std::optional<PipeAddress> ParsePipePath(const std::string& pipePath) {
    const std::size_t slash = pipePath.rfind('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view name = std::string_view(pipePath).substr(slash + 1);
    if (name.size() != PIPE_NAME_PREFIX.size() + PIPE_NUMBER_DIGITS ||
        !name.starts_with(PIPE_NAME_PREFIX)) {
        return std::nullopt;
    }
    int index = 0;
    for (const char digit : name.substr(PIPE_NAME_PREFIX.size())) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        index = index * 10 + (digit - '0');
    }
    return PipeAddress{pipePath.substr(0, slash), name, index};
}

bool IsInEndpoint(std::uint8_t endpoint) {
    return (endpoint & ENDPOINT_DIRECTION_IN) != 0;
}

bool FitsPipe(std::string_view pipeName, const libusb_endpoint_descriptor& endpoint) {
    if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_ENDPOINT_TRANSFER_TYPE_BULK) {
        return false;
    }
    if (pipeName == PIPE_OUT_NAME) {
        return !IsInEndpoint(endpoint.bEndpointAddress);
    }
    if (pipeName == PIPE_IN_NAME) {
        return IsInEndpoint(endpoint.bEndpointAddress);
    }
    return true;
}

}  // namespace

OpenResult UsbLinkBackend::Open(const std::string& pipePath, std::stop_token) {
    const auto address = ParsePipePath(pipePath);
    if (!address) {
        return OpenRefusal::NotThere;
    }
    std::lock_guard lock(m_mutex);
    if (!StartLibusb()) {
        return OpenRefusal::NotThere;
    }
    UsbResult failure = UsbResult::Failed;
    std::shared_ptr<UsbDeviceSession> session = SessionFor(address->devicePath, failure);
    if (!session) {
        return RefusalOf(failure);
    }
    const auto endpoint = session->Endpoint(address->endpointIndex);
    if (!endpoint || !FitsPipe(address->name, *endpoint)) {
        return OpenRefusal::NotThere;
    }
    const int handle = m_nextHandle++;
    m_pipes.emplace(handle, Pipe{std::move(session), endpoint->bEndpointAddress});
    return PipeHandle{handle};
}

bool UsbLinkBackend::Write(PipeHandle pipe, std::span<const std::uint8_t> bytes,
                           std::stop_token stop) {
    const auto found = FindPipe(pipe);
    if (!found || IsInEndpoint(found->endpoint)) {
        return false;
    }
    // An OUT transfer only reads its buffer.
    const BulkOutcome outcome =
        RunBulkTransfer(found->session->Handle(), found->endpoint,
                        const_cast<std::uint8_t*>(bytes.data()), bytes.size(), *m_events, stop);
    return outcome.result == UsbResult::Success && outcome.count == bytes.size();
}

ReadResult UsbLinkBackend::Read(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                std::stop_token stop) {
    return ReadIn(pipe, buffer, stop, std::chrono::milliseconds(0));
}

ReadResult UsbLinkBackend::ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                       std::stop_token stop) {
    return ReadIn(pipe, buffer, stop, WAITING_READ_LIMIT);
}

ReadResult UsbLinkBackend::ReadIn(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                  std::stop_token stop, std::chrono::milliseconds limit) {
    const auto found = FindPipe(pipe);
    if (!found || !IsInEndpoint(found->endpoint)) {
        return std::nullopt;
    }
    const BulkOutcome outcome =
        RunBulkTransfer(found->session->Handle(), found->endpoint, buffer.data(), buffer.size(),
                        *m_events, stop, limit);
    if (outcome.result == UsbResult::DeviceGone) {
        return ReadResult::DeviceGone();
    }
    if (outcome.result != UsbResult::Success && outcome.result != UsbResult::TimedOut) {
        return std::nullopt;
    }
    return outcome.count;
}

void UsbLinkBackend::Close(PipeHandle pipe) {
    std::shared_ptr<UsbDeviceSession> released;
    std::lock_guard lock(m_mutex);
    const auto found = m_pipes.find(pipe.value);
    if (found != m_pipes.end()) {
        // Dropped after the lock, so that a last pipe's device is closed outside it.
        released = std::move(found->second.session);
        m_pipes.erase(found);
    }
}

std::optional<UsbLinkBackend::Pipe> UsbLinkBackend::FindPipe(PipeHandle pipe) {
    std::lock_guard lock(m_mutex);
    const auto found = m_pipes.find(pipe.value);
    if (found == m_pipes.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool UsbLinkBackend::StartLibusb() {
    if (!m_context) {
        m_context = CreateContext();
        if (m_context) {
            m_events = std::make_unique<UsbEventThread>(m_context.get());
        }
    }
    return m_context != nullptr;
}

std::shared_ptr<UsbDeviceSession> UsbLinkBackend::SessionFor(const std::string& devicePath,
                                                             UsbResult& failure) {
    for (const auto& [handle, pipe] : m_pipes) {
        if (pipe.session->DevicePath() == devicePath) {
            return pipe.session;
        }
    }
    return UsbDeviceSession::Open(m_context.get(), devicePath, failure);
}

}  // namespace kestrel
