// The platform side of a device link: pipes opened by path, written and read whole calls at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "expected.h"

namespace kestrel {

// A backend's name for one open pipe; meaningful only to the backend that gave it.
struct PipeHandle {
    int value = -1;
};

// Why a pipe could not be opened, as the operator is told it.
enum class OpenRefusal {
    NotThere,          // no device on the other side (the cable box)
    InUse,             // another program (or another run) drives the device
    PermissionDenied,  // this user may not open the pipe
    NotAPipe,          // the name is there but is no device pipe: it is never written
};

// A pipe, or why none was opened.
using OpenResult = Expected<PipeHandle, OpenRefusal>;

// The bytes one read received, or a failed read and whether it failed because the device has
// gone (then no later read can succeed). Reads like the std::optional count it widens.
// Not an Expected: a failed read has no reason to tell, only whether it may be read again or the
// device has gone.
class ReadResult {
public:
    ReadResult(std::size_t count) : m_count(count) {}
    ReadResult(std::nullopt_t) {}
    static ReadResult DeviceGone() {
        ReadResult gone(std::nullopt);
        gone.m_deviceGone = true;
        return gone;
    }

    bool has_value() const { return m_count.has_value(); }
    explicit operator bool() const { return has_value(); }
    std::size_t operator*() const { return *m_count; }
    bool IsDeviceGone() const { return m_deviceGone; }
    bool operator==(std::size_t count) const { return m_count == count; }
    bool operator==(std::nullopt_t) const { return !m_count; }

private:
    std::optional<std::size_t> m_count;
    bool m_deviceGone = false;
};

// All calls are made by one device's download thread; one backend may serve several threads.
// A stop request on the token makes a blocked call return at once.
class LinkBackend {
public:
    virtual ~LinkBackend() = default;
    // Opens one pipe, or says why not. Never blocks on an absent peer.
    virtual OpenResult Open(const std::string& pipePath, std::stop_token stop) = 0;
    // One write call of exactly bytes.size() bytes (0 included); false when the device did not
    // take them all (gone, refused, or a stop cut the write short): the download then ends.
    virtual bool Write(PipeHandle pipe, std::span<const std::uint8_t> bytes,
                       std::stop_token stop) = 0;
    // One read of up to buffer.size() bytes: the count received, or a failed read.
    virtual ReadResult Read(PipeHandle pipe, std::span<std::uint8_t> buffer,
                            std::stop_token stop) = 0;
    // What the device has already sent on the pipe, without waiting for more: the count read
    // into buffer (0 when nothing is waiting), or a failed read. Never blocks for long.
    virtual ReadResult ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                   std::stop_token stop) = 0;
    // Releases the pipe; the handle is not used again.
    virtual void Close(PipeHandle pipe) = 0;
};

}  // namespace kestrel
