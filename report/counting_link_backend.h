// A link backend that counts the bytes written to each device's output pipe.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/constants.h"
#include "engine/link_backend.h"

namespace kestrel::report {

// Bytes written to each row's device so far; written by its download thread, read by anyone.
using ByteCounts = std::array<std::atomic<std::uint64_t>, MAX_DEVICES>;

// Passes every call on to inner; the writes on the output pipe of the device in row d add to
// counts[d]. Shared by every download thread, like the backend it wraps.
class CountingLinkBackend final : public LinkBackend {
public:
    CountingLinkBackend(LinkBackend& inner, ByteCounts& counts)
        : m_inner(inner), m_counts(counts) {}

    // Row d's device is at devicePath from now on (empty: none), for the pipes opened after.
    void SetDevicePath(int row, const std::string& devicePath);

    OpenResult Open(const std::string& pipePath, std::stop_token stop) override;
    // Counts only what the device took.
    bool Write(PipeHandle pipe, std::span<const std::uint8_t> bytes, std::stop_token stop) override;
    ReadResult Read(PipeHandle pipe, std::span<std::uint8_t> buffer, std::stop_token stop) override;
    ReadResult ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                           std::stop_token stop) override;
    void Close(PipeHandle pipe) override;

private:
    LinkBackend& m_inner;
    ByteCounts& m_counts;
    std::mutex m_mutex;
    // The output pipe of each row's device; empty for a row without one.
    std::array<std::string, MAX_DEVICES> m_outputPipePaths;
    // Open output pipes and their rows.
    std::map<int, std::size_t> m_rowOfPipe;
};

}  // namespace kestrel::report
