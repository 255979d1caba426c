// Opening, using and closing a device's pipe pair on a link backend.
#include "device_link.h"

#include <chrono>

#include "constants.h"

namespace kestrel {

using namespace std::chrono_literals;

DeviceLink::DeviceLink(DeviceLink&& other) noexcept
    : m_backend(other.m_backend), m_out(other.m_out), m_in(other.m_in) {
    other.m_out.reset();
    other.m_in.reset();
}

std::string PipePath(const std::string& devicePath, std::string_view pipeName) {
    std::string path = devicePath;
    path += '/';
    path += pipeName;
    return path;
}

std::optional<DeviceLink> OpenDeviceLink(const std::string& devicePath,
                                         const DownloadServices& services) {
    LinkBackend& backend = services.links;
    const auto out = backend.Open(PipePath(devicePath, PIPE_OUT_NAME), services.stop);
    if (!out) {
        return std::nullopt;
    }
    services.pacer.Pause(100ms, services.stop);
    const auto in = services.stop.stop_requested()
                        ? std::nullopt
                        : backend.Open(PipePath(devicePath, PIPE_IN_NAME), services.stop);
    if (!in) {
        backend.Close(*out);
        return std::nullopt;
    }
    return DeviceLink(backend, *out, *in);
}

void LinkWrite(DeviceLink& link, std::span<const std::uint8_t> bytes,
               const DownloadServices& services) {
    if (link.m_out && !services.stop.stop_requested()) {
        link.m_backend->Write(*link.m_out, bytes, services.stop);
    }
}

std::optional<std::size_t> LinkRead(DeviceLink& link, std::span<std::uint8_t> buffer,
                                    const DownloadServices& services) {
    if (!link.m_in || services.stop.stop_requested()) {
        return std::nullopt;
    }
    return link.m_backend->Read(*link.m_in, buffer, services.stop);
}

void CloseDeviceLink(DeviceLink& link) {
    if (link.m_out) {
        link.m_backend->Close(*link.m_out);
        link.m_out.reset();
    }
    if (link.m_in) {
        link.m_backend->Close(*link.m_in);
        link.m_in.reset();
    }
}

}  // namespace kestrel
