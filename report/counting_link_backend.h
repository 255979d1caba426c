// A link backend that counts the bytes written to each device's output pipe.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/link_backend.h"

namespace kestrel::report {

// Bytes written to each row's device so far; written by its download thread, read by anyone.
using ByteCounts = std::array<std::atomic<std::uint64_t>, MAX_DEVICES>;

// Passes every call on to inner; the writes on the output pipe of the device in row d add to
// counts[d]. Shared by every download thread, like the backend it wraps.
class CountingLinkBackend final : public LinkBackend {
public:
    // devicePaths[d] is the devicePath of row d.
    CountingLinkBackend(LinkBackend& inner, std::vector<std::string> devicePaths,
                        ByteCounts& counts);

    OpenResult Open(const std::string& pipePath, std::stop_token stop) override;
    // Counts only what the device took.
    bool Write(PipeHandle pipe, std::span<const std::uint8_t> bytes, std::stop_token stop) override;
    ReadResult Read(PipeHandle pipe, std::span<std::uint8_t> buffer, std::stop_token stop) override;
    ReadResult ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                           std::stop_token stop) override;
    void Close(PipeHandle pipe) override;

private:
    LinkBackend& m_inner;
    std::vector<std::string> m_outputPipePaths;
    ByteCounts& m_counts;
    std::mutex m_mutex;
    // Open output pipes and their rows.
    std::map<int, std::size_t> m_rowOfPipe;
};

}  // namespace kestrel::report
