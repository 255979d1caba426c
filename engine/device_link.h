// The two pipes of one device, opened and used as the download protocol lays down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "download_services.h"
#include "link_backend.h"

namespace kestrel {

// Owns its pipes: closes them, output first, when it goes out of scope.
class DeviceLink {
public:
    DeviceLink(LinkBackend& backend, PipeHandle out, PipeHandle in)
        : m_backend(&backend), m_out(out), m_in(in) {}
    DeviceLink(DeviceLink&& other) noexcept;
    DeviceLink& operator=(DeviceLink&&) = delete;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    ~DeviceLink() { Close(); }

    bool IsOutputOpen() const { return m_out.has_value(); }
    // False when nothing or not all was taken (no output pipe, a stop, the device gone).
    bool Write(std::span<const std::uint8_t> bytes, std::stop_token stop);
    ReadResult Read(std::span<std::uint8_t> buffer, std::stop_token stop);
    // Closes the output pipe, then the input pipe; a pipe already closed is passed over.
    void Close();

private:
    LinkBackend* m_backend;
    std::optional<PipeHandle> m_out;
    std::optional<PipeHandle> m_in;
};

// The box text for a link that could not be opened: the cable box's, unless the cause is known.
std::string_view ConnectFailureText(OpenRefusal refusal);

// devicePath + '/' + pipe name.
std::string PipePath(const std::string& devicePath, std::string_view pipeName);

// Opens the output pipe, pauses 100 ms, opens the input pipe. nullopt, with nothing left open,
// when either pipe cannot be opened (refusal then says why) or a stop came in between.
std::optional<DeviceLink> OpenDeviceLink(const std::string& devicePath,
                                         const DownloadServices& services, OpenRefusal& refusal);
// One write call of exactly bytes.size() bytes; nothing is written once a stop is requested.
// False when the device did not take them all.
bool LinkWrite(DeviceLink& link, std::span<const std::uint8_t> bytes,
               const DownloadServices& services);
// One read of up to buffer.size() bytes: the count received, or a failed read.
ReadResult LinkRead(DeviceLink& link, std::span<std::uint8_t> buffer,
                    const DownloadServices& services);
void CloseDeviceLink(DeviceLink& link);

}  // namespace kestrel
