// The file form's link: a device's pipes are FIFOs (or any files) in its folder.
#pragma once

#include "engine/link_backend.h"

namespace kestrel {

// "PIPE01" is opened write-only and "PIPE00" read-only, both without waiting: opening "PIPE01"
// fails at once when no device reads it. A pipe handle is its file descriptor. Stateless, so
// any number of download threads may share one.
class FifoLinkBackend final : public LinkBackend {
public:
    // nullopt when the path does not end in a pipe name, the file is not there, or nobody reads it.
    std::optional<PipeHandle> Open(const std::string& pipePath, std::stop_token stop) override;
    // Writes all the bytes, in as many write() calls as the pipe takes, before it returns; gives up
    // when the device has gone or a stop is requested. An empty write is one write() of 0 bytes.
    void Write(PipeHandle pipe, std::span<const std::uint8_t> bytes, std::stop_token stop) override;
    // Waits for at least one byte; nullopt when the device side is gone (end of file) or closed
    // it, on an error, or on a stop request.
    std::optional<std::size_t> Read(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                    std::stop_token stop) override;
    void Close(PipeHandle pipe) override;
};

}  // namespace kestrel
