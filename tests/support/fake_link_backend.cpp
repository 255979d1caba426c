// The scripted link backend of the engine's tests.
#include "tests/support/fake_link_backend.h"

#include <algorithm>
#include <condition_variable>

#include "engine/constants.h"
#include "tests/support/trace.h"

namespace kestrel::testing {

ReadStep Reply(std::string_view bytes) {
    return {ReadStep::Kind::Bytes, std::string(bytes), {}};
}

ReadStep FailedRead() {
    return {ReadStep::Kind::Fail, {}, {}};
}

ReadStep BlockingRead() {
    return {ReadStep::Kind::BlockUntilStop, {}, {}};
}

ReadStep During(ReadStep step, std::function<void()> action) {
    step.during = std::move(action);
    return step;
}

void FakeLinkBackend::FailOpen(std::string pipePath) {
    std::lock_guard lock(m_mutex);
    m_failingOpens.insert(std::move(pipePath));
}

void FakeLinkBackend::ScriptReads(std::vector<ReadStep> steps) {
    std::lock_guard lock(m_mutex);
    for (ReadStep& step : steps) {
        m_reads.push_back(std::move(step));
    }
}

std::size_t FakeLinkBackend::OpenPipeCount() const {
    std::lock_guard lock(m_mutex);
    return m_openPipes.size();
}

std::optional<PipeHandle> FakeLinkBackend::Open(const std::string& pipePath, std::stop_token) {
    std::lock_guard lock(m_mutex);
    if (m_failingOpens.contains(pipePath)) {
        m_log.Add(EventKind::Open, trace::OpenFailed(pipePath));
        return std::nullopt;
    }
    m_log.Add(EventKind::Open, trace::Open(pipePath));
    const int handle = m_nextHandle++;
    m_openPipes.emplace(handle, pipePath);
    return PipeHandle{handle};
}

void FakeLinkBackend::Write(PipeHandle pipe, std::span<const std::uint8_t> bytes, std::stop_token) {
    std::lock_guard lock(m_mutex);
    std::string text = trace::Write(bytes.size());
    if (!IsOpenAs(pipe, PIPE_OUT_NAME)) {
        text += " on a pipe that is not the open output pipe";
    }
    m_log.Add(EventKind::Write, std::move(text), {bytes.begin(), bytes.end()});
}

std::optional<std::size_t> FakeLinkBackend::Read(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                                 std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    if (!IsOpenAs(pipe, PIPE_IN_NAME)) {
        m_log.Add(EventKind::Read,
                  trace::ReadFailed(buffer.size()) + " on a pipe that is not the open input pipe");
        return std::nullopt;
    }
    if (m_reads.empty()) {
        m_log.Add(EventKind::Read, trace::ReadUnscripted(buffer.size()));
        m_stop.request_stop();
        return std::nullopt;
    }
    // Taken off the script before the lock is let go, so that another thread cannot take it too.
    ReadStep step = std::move(m_reads.front());
    m_reads.pop_front();
    if (step.during) {
        lock.unlock();
        step.during();
        lock.lock();
    }
    if (step.kind == ReadStep::Kind::BlockUntilStop) {
        lock.unlock();
        std::mutex waitMutex;
        std::condition_variable_any wakeUp;
        std::unique_lock waitLock(waitMutex);
        wakeUp.wait(waitLock, stop, [] { return false; });
        m_log.Add(EventKind::Read, trace::ReadFailed(buffer.size()));
        return std::nullopt;
    }
    if (step.kind == ReadStep::Kind::Fail) {
        m_log.Add(EventKind::Read, trace::ReadFailed(buffer.size()));
        return std::nullopt;
    }
    const std::size_t count = std::min(buffer.size(), step.bytes.size());
    std::copy_n(step.bytes.begin(), count, buffer.begin());
    m_log.Add(EventKind::Read,
              trace::Read(buffer.size(), std::string_view(step.bytes).substr(0, count)));
    if (count < step.bytes.size()) {
        step.bytes.erase(0, count);
        step.during = nullptr;
        m_reads.push_front(std::move(step));
    }
    return count;
}

void FakeLinkBackend::Close(PipeHandle pipe) {
    std::lock_guard lock(m_mutex);
    const auto open = m_openPipes.find(pipe.value);
    if (open == m_openPipes.end()) {
        m_log.Add(EventKind::Close, "close of a pipe that is not open");
        return;
    }
    m_log.Add(EventKind::Close, trace::Close(open->second));
    m_openPipes.erase(open);
}

bool FakeLinkBackend::IsOpenAs(PipeHandle pipe, std::string_view name) const {
    const auto open = m_openPipes.find(pipe.value);
    return open != m_openPipes.end() && open->second.ends_with(name);
}

}  // namespace kestrel::testing
