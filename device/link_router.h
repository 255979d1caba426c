// One link backend over every form: each pipe goes to the backend of the form that listed its
// device.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "device/discovery_form.h"
#include "engine/link_backend.h"

namespace kestrel {

// Told by discovery which form listed which device (window's thread); used by the download
// threads. The pipe handles it gives are its own, each standing for a form's handle.
class LinkRouter final : public LinkBackend {
public:
    // Replaces what an earlier listing said; the first form to list a device path keeps it.
    void SetListing(std::map<std::string, DiscoveryForm*> formOfDevice);

    // Refused for a pipe of a device that no form listed.
    OpenResult Open(const std::string& pipePath, std::stop_token stop) override;
    bool Write(PipeHandle pipe, std::span<const std::uint8_t> bytes, std::stop_token stop) override;
    ReadResult Read(PipeHandle pipe, std::span<std::uint8_t> buffer, std::stop_token stop) override;
    ReadResult ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                           std::stop_token stop) override;
    void Close(PipeHandle pipe) override;

private:
    struct Route {
        LinkBackend* backend;
        PipeHandle pipe;
    };
    std::optional<Route> Find(PipeHandle pipe);

    std::mutex m_mutex;
    std::map<std::string, DiscoveryForm*> m_formOfDevice;
    std::map<int, Route> m_routes;
    int m_nextHandle = 0;
};

}  // namespace kestrel
