// The scripted link backend of the engine's tests.
#include "tests/support/fake_link_backend.h"

#include <algorithm>

#include "engine/constants.h"
#include "tests/support/trace.h"

namespace kestrel::testing {

namespace {

// Plays the device for a download: opens hand out numbered handles, writes are recorded, and reads
// take steps from the front of one deque. A step read only in part stays at the front, marked as
// waiting, so Read and ReadWaiting can both go on with it. One mutex guards this state, and Read
// lets go of it while a step's action runs or while it blocks for a stop. Failures and steps are
// scripted up front, while Send can add bytes during a run.
std::string_view TextOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

ReadStep Reply(std::string_view bytes) {
    return {ReadStep::Kind::Bytes, std::string(bytes), {}};
}

ReadStep FailedRead() {
    return {ReadStep::Kind::Fail, {}, {}};
}

ReadStep BlockingRead() {
    return {ReadStep::Kind::BlockUntilStop, {}, {}};
}

ReadStep GoneRead() {
    return {ReadStep::Kind::DeviceGone, {}, {}};
}

ReadStep During(ReadStep step, std::function<void()> action) {
    step.during = std::move(action);
    return step;
}

ReadStep Waiting(std::string_view bytes) {
    ReadStep step = Reply(bytes);
    step.waiting = true;
    return step;
}

void FakeLinkBackend::FailOpen(std::string pipePath, OpenRefusal refusal) {
    std::lock_guard lock(m_mutex);
    m_failingOpens[std::move(pipePath)] = refusal;
}

void FakeLinkBackend::SetOpenFails(bool fails) {
    std::lock_guard lock(m_mutex);
    m_openFails = fails;
}

void FakeLinkBackend::HoldWrites() {
    std::lock_guard lock(m_mutex);
    m_holdWrites = true;
}

void FakeLinkBackend::RefuseWritesFrom(std::size_t index, Refused refused) {
    std::lock_guard lock(m_mutex);
    m_refuseWritesFrom = index;
    m_refused = refused;
}

void FakeLinkBackend::ScriptReads(std::vector<ReadStep> steps) {
    std::lock_guard lock(m_mutex);
    for (ReadStep& step : steps) {
        m_reads.push_back(std::move(step));
    }
}

void FakeLinkBackend::Send(std::string_view bytes) {
    std::lock_guard lock(m_mutex);
    m_reads.push_front(Waiting(bytes));
}

void FakeLinkBackend::AnswerAfterTheGate(std::string reply) {
    std::lock_guard lock(m_mutex);
    m_gateAnswer = std::move(reply);
}

void FakeLinkBackend::OpenGate() {
    {
        std::lock_guard lock(m_mutex);
        m_gateOpen = true;
    }
    m_changed.notify_all();
}

std::size_t FakeLinkBackend::OpenPipeCount() const {
    std::lock_guard lock(m_mutex);
    return m_openPipes.size();
}

int FakeLinkBackend::BlockedReads() const {
    std::lock_guard lock(m_mutex);
    return m_blockedReads;
}

OpenResult FakeLinkBackend::Open(const std::string& pipePath, std::stop_token) {
    std::lock_guard lock(m_mutex);
    if (const auto failing = m_failingOpens.find(pipePath); failing != m_failingOpens.end()) {
        m_log.Add(EventKind::Open, trace::OpenFailed(pipePath));
        return failing->second;
    }
    if (m_openFails) {
        m_log.Add(EventKind::Open, trace::OpenFailed(pipePath));
        return OpenRefusal::NotThere;
    }
    m_log.Add(EventKind::Open, trace::Open(pipePath));
    const int handle = m_nextHandle++;
    m_openPipes.emplace(handle, pipePath);
    return PipeHandle{handle};
}

bool FakeLinkBackend::Write(PipeHandle pipe, std::span<const std::uint8_t> bytes,
                            std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    std::string text = trace::Write(bytes.size());
    if (!IsOpenAs(pipe, PIPE_OUT_NAME)) {
        text += " on a pipe that is not the open output pipe";
    }
    if (m_holdWrites) {
        m_log.Add(EventKind::Write, text + " held until stopped", {bytes.begin(), bytes.end()});
        m_changed.wait(lock, stop, [] { return false; });
        return false;
    }
    const bool taken = !m_refuseWritesFrom || m_writes < *m_refuseWritesFrom;
    ++m_writes;
    if (!taken) {
        text += " refused";
        m_gone = m_refused == Refused::Gone;
    }
    m_log.Add(EventKind::Write, std::move(text), {bytes.begin(), bytes.end()});
    return taken;
}

ReadResult FakeLinkBackend::Read(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                 std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    if (!IsOpenAs(pipe, PIPE_IN_NAME)) {
        m_log.Add(EventKind::Read,
                  trace::ReadFailed(buffer.size()) + " on a pipe that is not the open input pipe");
        return std::nullopt;
    }
    if (m_gone) {
        m_log.Add(EventKind::Read, trace::ReadFailed(buffer.size()) + ", device gone");
        return ReadResult::DeviceGone();
    }
    if (m_reads.empty() && m_gateAnswer) {
        return ReadAfterTheGate(lock, buffer, stop);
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
        m_changed.wait(lock, stop, [] { return false; });
        m_log.Add(EventKind::Read, trace::ReadFailed(buffer.size()));
        return std::nullopt;
    }
    if (step.kind == ReadStep::Kind::Fail) {
        m_log.Add(EventKind::Read, trace::ReadFailed(buffer.size()));
        return std::nullopt;
    }
    if (step.kind == ReadStep::Kind::DeviceGone) {
        m_log.Add(EventKind::Read, trace::ReadFailed(buffer.size()) + ", device gone");
        return ReadResult::DeviceGone();
    }
    m_reads.push_front(std::move(step));
    const std::size_t count = TakeBytes(buffer);
    m_log.Add(EventKind::Read, trace::Read(buffer.size(), TextOf(buffer.first(count))));
    return count;
}

ReadResult FakeLinkBackend::ReadAfterTheGate(std::unique_lock<std::mutex>& lock,
                                             std::span<std::uint8_t> buffer, std::stop_token stop) {
    ++m_blockedReads;
    const bool opened = m_changed.wait(lock, stop, [this] { return m_gateOpen; });
    --m_blockedReads;
    if (!opened) {
        m_log.Add(EventKind::Read, trace::ReadFailed(buffer.size()));
        return std::nullopt;
    }
    const std::size_t count = std::min(buffer.size(), m_gateAnswer->size());
    std::copy_n(m_gateAnswer->begin(), count, buffer.begin());
    m_log.Add(EventKind::Read, trace::Read(buffer.size(), TextOf(buffer.first(count))));
    return count;
}

ReadResult FakeLinkBackend::ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                        std::stop_token) {
    std::lock_guard lock(m_mutex);
    if (!IsOpenAs(pipe, PIPE_IN_NAME)) {
        m_log.Add(EventKind::ReadWaiting, trace::ReadWaiting(buffer.size(), "") +
                                              " on a pipe that is not the open input pipe");
        return std::nullopt;
    }
    if (m_gone) {
        m_log.Add(EventKind::ReadWaiting, trace::ReadWaiting(buffer.size(), "") + ", device gone");
        return ReadResult::DeviceGone();
    }
    const bool waits = !m_reads.empty() && m_reads.front().waiting;
    const std::size_t count = waits ? TakeBytes(buffer) : 0;
    m_log.Add(EventKind::ReadWaiting,
              trace::ReadWaiting(buffer.size(), TextOf(buffer.first(count))));
    return count;
}

std::size_t FakeLinkBackend::TakeBytes(std::span<std::uint8_t> buffer) {
    ReadStep& step = m_reads.front();
    // With a 4-byte buffer, a step of "abcdef" yields "abcd" and keeps "ef", which the next read
    // of either kind can take.
    const std::size_t count = std::min(buffer.size(), step.bytes.size());
    std::copy_n(step.bytes.begin(), count, buffer.begin());
    step.bytes.erase(0, count);
    // Cleared so that the action does not run a second time when the rest of the step is read.
    step.during = nullptr;
    step.waiting = true;
    if (step.bytes.empty()) {
        m_reads.pop_front();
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
