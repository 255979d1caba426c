// The two pipes of one device, opened and used as the download protocol lays down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "download_services.h"
#include "expected.h"
#include "link_backend.h"

namespace kestrel {

class DeviceLink;

// The box text for a link that could not be opened: the cable box's, unless the cause is known.
std::string_view ConnectFailureText(OpenRefusal refusal);

// devicePath + '/' + pipe name.
std::string PipePath(const std::string& devicePath, std::string_view pipeName);

// Opens the output pipe, pauses 100 ms, opens the input pipe. Why not, with nothing left open,
// when either pipe cannot be opened or a stop came in between.
Expected<DeviceLink, OpenRefusal> OpenDeviceLink(const std::string& devicePath,
                                                 const DownloadServices& services);
// One write call of exactly bytes.size() bytes; nothing is written once a stop is requested.
// False when the device did not take them all.
bool LinkWrite(DeviceLink& link, std::span<const std::uint8_t> bytes,
               const DownloadServices& services);
// One read of up to buffer.size() bytes: the count received, or a failed read.
ReadResult LinkRead(DeviceLink& link, std::span<std::uint8_t> buffer,
                    const DownloadServices& services);
// What the device has already sent on the input pipe, without waiting: see
// LinkBackend::ReadWaiting.
ReadResult LinkReadWaiting(DeviceLink& link, std::span<std::uint8_t> buffer,
                           const DownloadServices& services);
// Closes the output pipe, then the input pipe; a pipe already closed is passed over.
void CloseDeviceLink(DeviceLink& link);

// Owns its pipes, used only through the link operations above; closes them, output first, when
// it goes out of scope.
class DeviceLink {
public:
    DeviceLink(DeviceLink&& other) noexcept;
    DeviceLink& operator=(DeviceLink&&) = delete;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    ~DeviceLink() { CloseDeviceLink(*this); }

private:
    DeviceLink(LinkBackend& backend, PipeHandle out, PipeHandle in)
        : m_backend(&backend), m_out(out), m_in(in) {}

    friend Expected<DeviceLink, OpenRefusal> OpenDeviceLink(const std::string&,
                                                            const DownloadServices&);
    friend bool LinkWrite(DeviceLink&, std::span<const std::uint8_t>, const DownloadServices&);
    friend ReadResult LinkRead(DeviceLink&, std::span<std::uint8_t>, const DownloadServices&);
    friend ReadResult LinkReadWaiting(DeviceLink&, std::span<std::uint8_t>,
                                      const DownloadServices&);
    friend void CloseDeviceLink(DeviceLink&);

    LinkBackend* m_backend;
    std::optional<PipeHandle> m_out;
    std::optional<PipeHandle> m_in;
};

}  // namespace kestrel
