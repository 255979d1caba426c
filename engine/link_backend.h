// The platform side of a device link: pipes opened by path, written and read whole calls at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace kestrel {

// A backend's name for one open pipe; meaningful only to the backend that gave it.
struct PipeHandle {
    int value = -1;
};

// All calls are made by one device's download thread; one backend may serve several threads.
// A stop request on the token makes a blocked call return at once.
class LinkBackend {
public:
    virtual ~LinkBackend() = default;
    // Opens one pipe; nullopt when the device is not there. Never blocks on an absent peer.
    virtual std::optional<PipeHandle> Open(const std::string& pipePath, std::stop_token stop) = 0;
    // One write call of exactly bytes.size() bytes (0 included); the result is not examined.
    virtual void Write(PipeHandle pipe, std::span<const std::uint8_t> bytes,
                       std::stop_token stop) = 0;
    // One read of up to buffer.size() bytes; the count received, or nullopt when the read failed.
    virtual std::optional<std::size_t> Read(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                            std::stop_token stop) = 0;
    // Releases the pipe; the handle is not used again.
    virtual void Close(PipeHandle pipe) = 0;
};

}  // namespace kestrel
