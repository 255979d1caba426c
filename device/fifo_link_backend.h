// The file form's link: a device's pipes are FIFOs in its folder.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/link_backend.h"
#include "posix/stop_wait.h"

namespace kestrel {

// How long an open of "PIPE01" that finds no reader is tried again: a device (or driver) may
// open its end a moment after it made the FIFOs. After it, the open is refused as NotThere.
inline constexpr std::chrono::milliseconds FIFO_OPEN_GRACE{1000};

// "PIPE01" is opened write-only and "PIPE00" read-only, never blocking: opening "PIPE01" fails
// when no device reads it within FIFO_OPEN_GRACE. Only FIFOs are opened, never through a symlink,
// so no other file is ever written. "PIPE01" is locked (exclusive, not waited for) while it is
// open: one program drives a device at a time, however its folder is reached. A pipe handle is its
// file descriptor. Any number of download threads may share one.
class FifoLinkBackend final : public LinkBackend {
public:
    // Refused when the path does not end in a pipe name, the file is not there or is no FIFO,
    // nobody reads it within FIFO_OPEN_GRACE (a stop cuts the grace short), it may not be opened,
    // or another program holds the device.
    OpenResult Open(const std::string& pipePath, std::stop_token stop) override;
    // Writes all the bytes, in as many write() calls as the pipe takes, and returns once the
    // device has read them all (the pipe holds none of them), as a USB write is done when the
    // device has taken it: a reply read after it answers bytes the device has taken. False when
    // the device has gone (or went meanwhile, or closed with bytes unread) or a stop came first.
    // An empty write is one write() of 0 bytes.
    bool Write(PipeHandle pipe, std::span<const std::uint8_t> bytes, std::stop_token stop) override;
    // Waits for at least one byte; bytes already waiting are taken even after a stop request.
    // Fails on an error, on a stop, or when no device side has the pipe open: device gone when
    // one had it open since this pipe was opened and has closed it since. Device gone too, within
    // DEPARTURE_LOOK, once nothing waits and the pipe's path no longer names this FIFO (its folder
    // removed or moved away), even while a driver still holds the device's end.
    ReadResult Read(PipeHandle pipe, std::span<std::uint8_t> buffer, std::stop_token stop) override;
    // One read that does not wait: 0 when nothing waits or no device side has the pipe open (device
    // gone, as for Read, when one had it open and has closed it, or its pipe left its folder).
    ReadResult ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                           std::stop_token stop) override;
    void Close(PipeHandle pipe) override;

private:
    // Whether the pipe's path no longer names the FIFO it opened.
    bool HasLeftItsFolder(PipeHandle pipe) const;
    // Until the pipe takes bytes again; false on a stop, an error, or a device that left its
    // folder.
    bool WaitForRoom(PipeHandle pipe, const StopWake& wake) const;
    // Until the device has read every byte written (the pipe holds none); false as for WaitForRoom,
    // or when the device side closed with bytes unread.
    bool WaitUntilRead(PipeHandle pipe, const StopWake& wake) const;

    mutable std::mutex m_mutex;
    // The path each open pipe was opened by.
    std::unordered_map<int, std::string> m_paths;
};

}  // namespace kestrel
