// The link backend of the USB form: pipe "PIPEnn" of a device node is its endpoint number nn.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "device/usb_device_session.h"
#include "device/usb_event_thread.h"
#include "device/usb_handles.h"
#include "engine/link_backend.h"

namespace kestrel {

// Pipe paths are devicePath + "/PIPEnn": endpoint nn, in descriptor order, of interface 0,
// alternate setting 0 of the device at node devicePath. The pipes of one device share one handle.
// Writes and reads are single bulk transfers with no time limit (ReadWaiting's has a short one),
// cancelled by a stop request.
// Thread-safe: every download thread may use it for its own pipes.
// libusb and the event thread start with the first pipe opened, so a form that finds no device
// costs nothing.
class UsbLinkBackend final : public LinkBackend {
public:
    UsbLinkBackend() = default;
    UsbLinkBackend(const UsbLinkBackend&) = delete;
    UsbLinkBackend& operator=(const UsbLinkBackend&) = delete;

    // Refused when the name is no pipe name, the device cannot be opened (another program's
    // claim reads as in use), has no such endpoint, or the endpoint is not a bulk one of the
    // pipe's direction: the output pipe's name must find a bulk OUT endpoint and the input pipe's
    // name a bulk IN one. A device that offers anything else would take no stream and never answer.
    OpenResult Open(const std::string& pipePath, std::stop_token stop) override;
    // False unless the device took every byte; writing to an IN endpoint fails.
    bool Write(PipeHandle pipe, std::span<const std::uint8_t> bytes, std::stop_token stop) override;
    // Reading from an OUT endpoint fails; so does a read that a stop cancelled. A device unplugged
    // or broken off (no device, I/O error, halted endpoint) is gone.
    ReadResult Read(PipeHandle pipe, std::span<std::uint8_t> buffer, std::stop_token stop) override;
    // A read with a short time limit: what the device hands over at once, 0 when it has nothing.
    // buffer must be a multiple of the endpoint's packet size, or a longer packet overflows it.
    ReadResult ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                           std::stop_token stop) override;
    void Close(PipeHandle pipe) override;

private:
    struct Pipe {
        std::shared_ptr<UsbDeviceSession> session;
        std::uint8_t endpoint = 0;
    };
    std::optional<Pipe> FindPipe(PipeHandle pipe);
    ReadResult ReadIn(PipeHandle pipe, std::span<std::uint8_t> buffer, std::stop_token stop,
                      std::chrono::milliseconds limit);
    // With m_mutex held.
    bool StartLibusb();
    std::shared_ptr<UsbDeviceSession> SessionFor(const std::string& devicePath, UsbResult& failure);

    // Declared so that pipes (and with them the sessions) go before the event thread, and the
    // event thread before the context.
    LibusbContextPtr m_context;
    std::unique_ptr<UsbEventThread> m_events;
    std::mutex m_mutex;
    std::map<int, Pipe> m_pipes;
    int m_nextHandle = 0;
};

}  // namespace kestrel
