// Routes pipe paths by their device path (the path less its last component).
#include "device/link_router.h"

namespace kestrel {

// Gives each opened pipe a number of its own and forwards calls to the backend that opened it.
// Open finds the form by device path and records a Route; Write, Read and ReadWaiting fetch it
// through Find, and Close removes it. One mutex guards the listing, the routes and the counter,
// and is released before a backend is called, so a waiting read does not hold up other pipes.
void LinkRouter::SetListing(std::map<std::string, DiscoveryForm*> formOfDevice) {
    const std::lock_guard lock(m_mutex);
    m_formOfDevice = std::move(formOfDevice);
}

OpenResult LinkRouter::Open(const std::string& pipePath, std::stop_token stop) {
    const auto slash = pipePath.find_last_of('/');
    if (slash == std::string::npos) {
        return OpenRefusal::NotThere;
    }
    DiscoveryForm* form = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        // The key is the path without its last slash and what follows: "root/dev1/PIPE01" is
        // looked up as "root/dev1".
        const auto found = m_formOfDevice.find(pipePath.substr(0, slash));
        if (found == m_formOfDevice.end()) {
            return OpenRefusal::NotThere;
        }
        form = found->second;
    }
    LinkBackend& backend = form->Links();
    const OpenResult pipe = backend.Open(pipePath, stop);
    if (!pipe) {
        return pipe;
    }
    const std::lock_guard lock(m_mutex);
    // Two backends may use the same handle value for different pipes, so the router counts its
    // own: 0, then 1, and so on.
    const int handle = m_nextHandle++;
    m_routes.emplace(handle, Route{&backend, *pipe});
    return PipeHandle{handle};
}

// Returns a copy, so the caller can use the route after the lock is released, even if the map
// changes.
std::optional<LinkRouter::Route> LinkRouter::Find(PipeHandle pipe) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_routes.find(pipe.value);
    if (found == m_routes.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool LinkRouter::Write(PipeHandle pipe, std::span<const std::uint8_t> bytes, std::stop_token stop) {
    const auto route = Find(pipe);
    return route && route->backend->Write(route->pipe, bytes, stop);
}

ReadResult LinkRouter::Read(PipeHandle pipe, std::span<std::uint8_t> buffer, std::stop_token stop) {
    const auto route = Find(pipe);
    return route ? route->backend->Read(route->pipe, buffer, stop) : ReadResult(std::nullopt);
}

ReadResult LinkRouter::ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                   std::stop_token stop) {
    const auto route = Find(pipe);
    return route ? route->backend->ReadWaiting(route->pipe, buffer, stop)
                 : ReadResult(std::nullopt);
}

void LinkRouter::Close(PipeHandle pipe) {
    std::optional<Route> route;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_routes.find(pipe.value);
        if (found == m_routes.end()) {
            return;
        }
        route = found->second;
        // Erased under the lock before the backend closes it, so a second Close of the same handle
        // finds no route and does nothing.
        m_routes.erase(found);
    }
    route->backend->Close(route->pipe);
}

}  // namespace kestrel
