// A scripted, recording link backend: every open, write, read and close goes to the event log,
// and each read hands out the next step of a script.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/link_backend.h"
#include "tests/support/event_log.h"

namespace kestrel::testing {

// What the device hands out for one read.
struct ReadStep {
    enum class Kind { Bytes, Fail, BlockUntilStop, DeviceGone };
    Kind kind = Kind::Bytes;
    // Bytes the device has sent. More than the read asks for stay for the next read, as in a pipe.
    std::string bytes;
    // Runs while the read is under way, before it returns (a stop, a file removed meanwhile).
    std::function<void()> during;
    // The bytes wait on the pipe already, so a read that does not wait takes them too; every
    // other step is what the device sends while a read waits for it.
    bool waiting = false;
};

ReadStep Reply(std::string_view bytes);
ReadStep FailedRead();
// Blocks until the download's stop is requested, then fails, as a pending transfer does.
ReadStep BlockingRead();
// A read that finds the device gone.
ReadStep GoneRead();
ReadStep During(ReadStep step, std::function<void()> action);
// Bytes the device sent before anyone read them (a late reply of an earlier run).
ReadStep Waiting(std::string_view bytes);

// Safe to share between download threads. Writes and reads on a pipe other than the output and
// input pipe are logged as such, so a test sees them.
class FakeLinkBackend final : public LinkBackend {
public:
    // stop is requested when a read finds the script run out, so a test never loops without end.
    FakeLinkBackend(EventLog& log, std::stop_source stop) : m_log(log), m_stop(std::move(stop)) {}

    // Every open of this pipe path fails, for this reason.
    void FailOpen(std::string pipePath, OpenRefusal refusal = OpenRefusal::NotThere);
    // Every open of any pipe fails (as on a device that is not there), until told otherwise.
    void SetOpenFails(bool fails);
    // Every write from now on waits until it is stopped, as on a device that takes no data, and
    // then fails.
    void HoldWrites();
    // How a device that does not take a write is left.
    enum class Refused { Gone, StillThere };
    // Writes from the one with this index (0 for the first) on are not taken; they are logged as
    // refused. A device GONE has left: from the first refused write on, every read finds it gone.
    void RefuseWritesFrom(std::size_t index, Refused refused = Refused::Gone);
    // Appends to the read script; each read takes the next step, each read that does not wait the
    // next step only when its bytes wait already (what is left of a step a read took in part
    // does), and else finds nothing.
    void ScriptReads(std::vector<ReadStep> steps);
    // The device sends these bytes now: they wait on the pipe, ahead of the script.
    void Send(std::string_view bytes);
    // Once the script has run out, a read waits (until stopped) for the gate to open and then is
    // answered reply, each time, instead of stopping the download.
    void AnswerAfterTheGate(std::string reply);
    void OpenGate();
    // Pipes opened and not yet closed.
    std::size_t OpenPipeCount() const;
    // Reads that wait for the gate now.
    int BlockedReads() const;

    OpenResult Open(const std::string& pipePath, std::stop_token stop) override;
    bool Write(PipeHandle pipe, std::span<const std::uint8_t> bytes, std::stop_token stop) override;
    ReadResult Read(PipeHandle pipe, std::span<std::uint8_t> buffer, std::stop_token stop) override;
    ReadResult ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                           std::stop_token stop) override;
    void Close(PipeHandle pipe) override;

private:
    // True when the pipe is open and its path ends in name.
    bool IsOpenAs(PipeHandle pipe, std::string_view name) const;
    // With m_mutex held: copies what fits of the first step's bytes into buffer and keeps the
    // rest, waiting, for the next read.
    std::size_t TakeBytes(std::span<std::uint8_t> buffer);
    // With lock held on m_mutex and the script run out: the gate's answer once it opens.
    ReadResult ReadAfterTheGate(std::unique_lock<std::mutex>& lock, std::span<std::uint8_t> buffer,
                                std::stop_token stop);

    EventLog& m_log;
    std::stop_source m_stop;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::map<std::string, OpenRefusal> m_failingOpens;
    bool m_openFails = false;
    bool m_holdWrites = false;
    std::optional<std::string> m_gateAnswer;
    bool m_gateOpen = false;
    int m_blockedReads = 0;
    std::optional<std::size_t> m_refuseWritesFrom;
    Refused m_refused = Refused::Gone;
    bool m_gone = false;
    std::size_t m_writes = 0;
    std::deque<ReadStep> m_reads;
    std::map<int, std::string> m_openPipes;
    int m_nextHandle = 3;
};

}  // namespace kestrel::testing
