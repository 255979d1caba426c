// Opening, using and closing a device's pipe pair on a link backend.
#include "device_link.h"

#include <chrono>

#include "constants.h"
#include "messages.h"

namespace kestrel {

using namespace std::chrono_literals;

DeviceLink::DeviceLink(DeviceLink&& other) noexcept
    : m_backend(other.m_backend), m_out(other.m_out), m_in(other.m_in) {
    other.m_out.reset();
    other.m_in.reset();
}

bool DeviceLink::Write(std::span<const std::uint8_t> bytes, std::stop_token stop) {
    return m_out && !stop.stop_requested() && m_backend->Write(*m_out, bytes, stop);
}

ReadResult DeviceLink::Read(std::span<std::uint8_t> buffer, std::stop_token stop) {
    if (!m_in || stop.stop_requested()) {
        return std::nullopt;
    }
    return m_backend->Read(*m_in, buffer, stop);
}

void DeviceLink::Close() {
    if (m_out) {
        m_backend->Close(*m_out);
        m_out.reset();
    }
    if (m_in) {
        m_backend->Close(*m_in);
        m_in.reset();
    }
}

std::string_view ConnectFailureText(OpenRefusal refusal) {
    switch (refusal) {
        case OpenRefusal::InUse:
            return TEXT_DEVICE_IN_USE;
        case OpenRefusal::PermissionDenied:
            return TEXT_PIPE_PERMISSION_DENIED;
        case OpenRefusal::NotAPipe:
            return TEXT_NOT_A_DEVICE_PIPE;
        case OpenRefusal::NotThere:
            break;
    }
    return TEXT_CHECK_USB_CABLE;
}

std::string PipePath(const std::string& devicePath, std::string_view pipeName) {
    std::string path = devicePath;
    path += '/';
    path += pipeName;
    return path;
}

std::optional<DeviceLink> OpenDeviceLink(const std::string& devicePath,
                                         const DownloadServices& services, OpenRefusal& refusal) {
    LinkBackend& backend = services.links;
    const OpenResult out = backend.Open(PipePath(devicePath, PIPE_OUT_NAME), services.stop);
    if (!out) {
        refusal = out.Refusal();
        return std::nullopt;
    }
    services.pacer.Pause(100ms, services.stop);
    const OpenResult in = services.stop.stop_requested()
                              ? OpenResult(std::nullopt)
                              : backend.Open(PipePath(devicePath, PIPE_IN_NAME), services.stop);
    if (!in) {
        refusal = in.Refusal();
        backend.Close(*out);
        return std::nullopt;
    }
    return DeviceLink(backend, *out, *in);
}

bool LinkWrite(DeviceLink& link, std::span<const std::uint8_t> bytes,
               const DownloadServices& services) {
    return link.Write(bytes, services.stop);
}

ReadResult LinkRead(DeviceLink& link, std::span<std::uint8_t> buffer,
                    const DownloadServices& services) {
    return link.Read(buffer, services.stop);
}

void CloseDeviceLink(DeviceLink& link) {
    link.Close();
}

}  // namespace kestrel
