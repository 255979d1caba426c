// Byte counts per device, taken at the link so that every write is counted exactly once.
#include "report/counting_link_backend.h"

#include <algorithm>

#include "engine/device_link.h"

namespace kestrel::cli {

CountingLinkBackend::CountingLinkBackend(LinkBackend& inner, std::vector<std::string> devicePaths,
                                         ByteCounts& counts, RunLog& runLog)
    : m_inner(inner), m_devicePaths(std::move(devicePaths)), m_counts(counts), m_runLog(runLog) {}

OpenResult CountingLinkBackend::Open(const std::string& pipePath, std::stop_token stop) {
    const OpenResult pipe = m_inner.Open(pipePath, stop);
    if (!pipe) {
        return pipe;
    }
    for (std::size_t row = 0; row < m_devicePaths.size(); ++row) {
        std::lock_guard lock(m_mutex);
        if (pipePath == PipePath(m_devicePaths[row], PIPE_OUT_NAME)) {
            m_rowOfPipe[pipe->value] = row;
        } else if (pipePath == PipePath(m_devicePaths[row], PIPE_IN_NAME)) {
            m_rowOfInputPipe[pipe->value] = row;
        }
    }
    return pipe;
}

bool CountingLinkBackend::Write(PipeHandle pipe, std::span<const std::uint8_t> bytes,
                                std::stop_token stop) {
    if (!m_inner.Write(pipe, bytes, stop)) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    const auto row = m_rowOfPipe.find(pipe.value);
    if (row != m_rowOfPipe.end() && row->second < m_counts.size()) {
        m_counts[row->second].fetch_add(bytes.size(), std::memory_order_relaxed);
    }
    return true;
}

ReadResult CountingLinkBackend::Read(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                     std::stop_token stop) {
    std::optional<std::size_t> row;
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_rowOfInputPipe.find(pipe.value); found != m_rowOfInputPipe.end()) {
            row = found->second;
        }
    }
    if (row) {
        m_runLog.MarkReplyRead(static_cast<int>(*row));
    }
    return m_inner.Read(pipe, buffer, stop);
}

void CountingLinkBackend::Close(PipeHandle pipe) {
    {
        std::lock_guard lock(m_mutex);
        m_rowOfPipe.erase(pipe.value);
        m_rowOfInputPipe.erase(pipe.value);
    }
    m_inner.Close(pipe);
}

}  // namespace kestrel::cli
