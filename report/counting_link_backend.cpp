// Byte counts per device, taken at the link so that every write is counted exactly once.
#include "report/counting_link_backend.h"

#include <algorithm>

#include "engine/device_link.h"

namespace kestrel::report {

void CountingLinkBackend::SetDevicePath(int row, const std::string& devicePath) {
    // The check comes before the cast below, which would turn a negative row into a huge index.
    if (row < 0 || row >= MAX_DEVICES) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // Kept in the form Open receives, since the two are compared as whole strings; an empty path
    // clears the row.
    m_outputPipePaths[static_cast<std::size_t>(row)] =
        devicePath.empty() ? std::string() : PipePath(devicePath, PIPE_OUT_NAME);
}

OpenResult CountingLinkBackend::Open(const std::string& pipePath, std::stop_token stop) {
    const OpenResult pipe = m_inner.Open(pipePath, stop);
    // An empty pipePath would match the first row without a device, as such rows hold empty
    // strings.
    if (!pipe || pipePath.empty()) {
        return pipe;
    }
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_outputPipePaths.begin(), m_outputPipePaths.end(), pipePath);
    if (found != m_outputPipePaths.end()) {
        m_rowOfPipe[pipe->value] = static_cast<std::size_t>(found - m_outputPipePaths.begin());
    }
    return pipe;
}

bool CountingLinkBackend::Write(PipeHandle pipe, std::span<const std::uint8_t> bytes,
                                std::stop_token stop) {
    if (!m_inner.Write(pipe, bytes, stop)) {
        return false;
    }
    // Locked only after the inner write returns, so one slow device does not hold up the other
    // threads.
    std::lock_guard lock(m_mutex);
    const auto row = m_rowOfPipe.find(pipe.value);
    // Pipes that matched no row at Open are written to but not counted.
    if (row != m_rowOfPipe.end() && row->second < m_counts.size()) {
        m_counts[row->second].fetch_add(bytes.size(), std::memory_order_relaxed);
    }
    return true;
}

ReadResult CountingLinkBackend::Read(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                     std::stop_token stop) {
    return m_inner.Read(pipe, buffer, stop);
}

ReadResult CountingLinkBackend::ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                            std::stop_token stop) {
    return m_inner.ReadWaiting(pipe, buffer, stop);
}

void CountingLinkBackend::Close(PipeHandle pipe) {
    {
        // Forgotten before the close: if the backend reused the value at once for another thread's
        // Open, a later erase would drop that new entry.
        std::lock_guard lock(m_mutex);
        m_rowOfPipe.erase(pipe.value);
    }
    m_inner.Close(pipe);
}

}  // namespace kestrel::report
