// Opening, using and closing a device's pipe pair on a link backend.
#include "device_link.h"

#include <chrono>

#include "constants.h"
#include "messages.h"

namespace kestrel {

using namespace std::chrono_literals;

// Opens a device's two pipes through a link backend, passes reads and writes to it, and closes
// them. An empty handle marks a pipe as closed, and the transfer and close operations test for it.
// Moving copies the handles and then empties the source, because a copied optional stays engaged
// and the source's destructor would close pipes that the new owner uses. Transfers also refuse
// once a stop is requested, without reaching the backend.
DeviceLink::DeviceLink(DeviceLink&& other) noexcept
    : m_backend(other.m_backend), m_out(other.m_out), m_in(other.m_in) {
    other.m_out.reset();
    other.m_in.reset();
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

Expected<DeviceLink, OpenRefusal> OpenDeviceLink(const std::string& devicePath,
                                                 const DownloadServices& services) {
    LinkBackend& backend = services.links;
    const OpenResult out = backend.Open(PipePath(devicePath, PIPE_OUT_NAME), services.stop);
    if (!out) {
        return out.error();
    }
    services.pacer.Pause(100ms, services.stop);
    // A stop during the pause is turned into a NotThere refusal, so it takes the same path below
    // as a failed open and the output pipe gets closed.
    const OpenResult in = services.stop.stop_requested()
                              ? OpenResult(OpenRefusal::NotThere)
                              : backend.Open(PipePath(devicePath, PIPE_IN_NAME), services.stop);
    if (!in) {
        // No DeviceLink owns the output handle yet, so no destructor would close it.
        backend.Close(*out);
        return in.error();
    }
    return DeviceLink(backend, *out, *in);
}

bool LinkWrite(DeviceLink& link, std::span<const std::uint8_t> bytes,
               const DownloadServices& services) {
    return link.m_out && !services.stop.stop_requested() &&
           link.m_backend->Write(*link.m_out, bytes, services.stop);
}

ReadResult LinkRead(DeviceLink& link, std::span<std::uint8_t> buffer,
                    const DownloadServices& services) {
    if (!link.m_in || services.stop.stop_requested()) {
        return std::nullopt;
    }
    return link.m_backend->Read(*link.m_in, buffer, services.stop);
}

ReadResult LinkReadWaiting(DeviceLink& link, std::span<std::uint8_t> buffer,
                           const DownloadServices& services) {
    if (!link.m_in || services.stop.stop_requested()) {
        return std::nullopt;
    }
    return link.m_backend->ReadWaiting(*link.m_in, buffer, services.stop);
}

void CloseDeviceLink(DeviceLink& link) {
    if (link.m_out) {
        link.m_backend->Close(*link.m_out);
        // Emptied after closing, so the destructor that follows an explicit close does not close
        // the handle again.
        link.m_out.reset();
    }
    if (link.m_in) {
        link.m_backend->Close(*link.m_in);
        link.m_in.reset();
    }
}

}  // namespace kestrel
