// Expected traces and streams of downloads.
#include "tests/engine/expected_download.h"

#include <algorithm>

#include "engine/constants.h"
#include "engine/messages.h"
#include "engine/stale_reply.h"
#include "tests/support/test_bytes.h"
#include "tests/support/trace.h"

namespace kestrel::testing {

using namespace std::chrono_literals;

// Spells out by hand what a download should leave in the event log and on the wire, so that tests
// can compare it with what the harness recorded. The steps of ExpectedTrace add their text to
// m_lines through Line and return the same object, so the order of a call chain is the expected
// order of events. Larger steps are built from smaller ones, and a changed pause or state in one
// of those moves every trace that uses it. ExpectedStream gathers bytes in m_bytes in the same
// chained way. DownloadTrace supplies the recorded side, limited to the listed event kinds.
Trace DownloadTrace(const EventLog& log) {
    return log.Trace({EventKind::Open, EventKind::Write, EventKind::Read, EventKind::ReadWaiting,
                      EventKind::Close, EventKind::Pause, EventKind::State, EventKind::ErrorBox,
                      EventKind::ApplicationBox, EventKind::TimerStart, EventKind::BarReset});
}

// The output pipe opens first, and waiting bytes are read away once the input pipe is open. The
// four pauses here are the ones that tests stopping at a numbered pause count before the first
// name.
ExpectedTrace& ExpectedTrace::Opening(const std::vector<std::string>& waiting) {
    Line(trace::TimerStart(m_harness.record.timerId));
    State(STATE_CONFIGURATION);
    Line(trace::Open(m_harness.OutputPipe()));
    Pause(100ms);
    Line(trace::Open(m_harness.InputPipe()));
    ReadAway(waiting);
    Pause(1000ms);
    State(STATE_SEND_HEADER).Write(4).Pause(2000ms);
    return State(STATE_SEND_FILE_COUNT).Write(4).Pause(1000ms);
}

ExpectedTrace& ExpectedTrace::NameAndLength() {
    State(STATE_SEND_FILE_NAME).Write(NAME_FIELD_SIZE).Pause(1000ms);
    return State(STATE_SEND_LENGTH).Write(4).Pause(1000ms);
}

ExpectedTrace& ExpectedTrace::Data(std::uint64_t length, DownloadState state) {
    Line(trace::BarReset(m_harness.Row()));
    State(state);
    return Chunks(length);
}

// The last write is expected even when nothing is left over. A length of 262144 gives four writes
// of 65530 and one of 24; exactly 65530 gives a full write and then one of 0 bytes; a length of 0
// gives a single write of 0 bytes.
ExpectedTrace& ExpectedTrace::Chunks(std::uint64_t length) {
    for (std::uint64_t full = length / CHUNK_SIZE; full > 0; --full) {
        Write(CHUNK_SIZE).Pause(10ms);
    }
    return Write(length % CHUNK_SIZE).Pause(10ms);
}

// Stale bytes are read away after the pause and before the checksum is written, so what is read
// later can only be taken as the answer to this checksum.
ExpectedTrace& ExpectedTrace::Checksum(const std::vector<std::string>& waiting) {
    return State(STATE_FILE_SENT).Pause(1000ms).ReadAway(waiting).Write(4).State(STATE_PROGRAMMING);
}

// The closing empty read is expected in every case: an empty list gives one line, and one waiting
// reply gives two.
ExpectedTrace& ExpectedTrace::ReadAway(const std::vector<std::string>& found) {
    for (const std::string& bytes : found) {
        Line(trace::ReadWaiting(STALE_READ_SIZE, bytes));
    }
    return Line(trace::ReadWaiting(STALE_READ_SIZE, ""));
}

ExpectedTrace& ExpectedTrace::Poll(std::string_view received) {
    Pause(1000ms);
    return Line(trace::Read(REPLY_SIZE, received));
}

// The pause comes before the read, so a poll that fails has still waited its full second.
ExpectedTrace& ExpectedTrace::FailedPoll() {
    Pause(1000ms);
    return Line(trace::ReadFailed(REPLY_SIZE));
}

ExpectedTrace& ExpectedTrace::Replied(DownloadState state) {
    return State(state).Pause(1000ms);
}

// Holds three pauses: after the file-sent state, before the reply's read and after the reply's
// state.
ExpectedTrace& ExpectedTrace::ChecksumAndAck() {
    return Checksum().Poll("ACK").Replied(STATE_PROGRAM_DONE);
}

ExpectedTrace& ExpectedTrace::PlainGroup(std::uint64_t length) {
    return NameAndLength().Data(length).ChecksumAndAck();
}

ExpectedTrace& ExpectedTrace::CloseLink() {
    Line(trace::Close(m_harness.OutputPipe()));
    return Line(trace::Close(m_harness.InputPipe()));
}

ExpectedTrace& ExpectedTrace::Closing() {
    return CloseLink().State(STATE_ALL_DONE).Pause(1000ms);
}

// The box is shown while the pipes are still open. Unlike Closing, this end has neither the
// all-done state nor a last pause.
ExpectedTrace& ExpectedTrace::FileErrorEnd(std::string_view text) {
    return State(STATE_FILE_OPEN_ERROR).ErrorBox(text, TITLE_FILE_ERROR).CloseLink();
}

ExpectedTrace& ExpectedTrace::State(DownloadState state) {
    return Line(trace::State(state));
}

ExpectedTrace& ExpectedTrace::Pause(std::chrono::milliseconds duration) {
    return Line(trace::Pause(duration));
}

ExpectedTrace& ExpectedTrace::Write(std::size_t size) {
    return Line(trace::Write(size));
}

ExpectedTrace& ExpectedTrace::ErrorBox(std::string_view text, std::string_view title) {
    return Line(trace::ErrorBox(m_harness.Row(), text, title));
}

ExpectedTrace& ExpectedTrace::ApplicationBox(std::string_view text) {
    return Line(trace::ApplicationBox(m_harness.Row(), text));
}

// The other steps all end here. It is public so that a test can add a line that has no step of its
// own, such as a lone bar reset.
ExpectedTrace& ExpectedTrace::Line(std::string line) {
    m_lines.push_back(std::move(line));
    return *this;
}

ExpectedStream& ExpectedStream::Header() {
    return Text(STREAM_HEADER);
}

// Lowest byte first, whatever the byte order of the machine: 262144, or 0x00040000, becomes 00 00
// 04 00.
ExpectedStream& ExpectedStream::Number(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return *this;
}

// The field has a fixed size. "NK.bin" fills 6 bytes and leaves 26 zeros, while a name of 32 bytes
// or more is cut to the field and has no closing zero.
ExpectedStream& ExpectedStream::Name(std::string_view name) {
    std::vector<std::uint8_t> field(NAME_FIELD_SIZE, 0);
    std::copy_n(name.begin(), std::min(name.size(), NAME_FIELD_SIZE), field.begin());
    return Bytes(field);
}

ExpectedStream& ExpectedStream::Bytes(std::span<const std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

ExpectedStream& ExpectedStream::Text(std::string_view text) {
    return Bytes(AsBytes(text));
}

// Entries must be whole records of REGION_ENTRY_SIZE bytes, since the count comes from a division
// that drops any remainder. The sum covers the zero padding and both numbers of each entry as well
// as its name.
ExpectedStream& ExpectedStream::RegionAnnouncement(std::span<const std::uint8_t> entries) {
    return Text("N000FF\n")
        .Number(ByteSum(entries))
        .Number(static_cast<std::uint32_t>(entries.size() / REGION_ENTRY_SIZE))
        .Bytes(entries);
}

ExpectedStream& ExpectedStream::PlainGroup(std::string_view name,
                                           std::span<const std::uint8_t> data) {
    return Name(name)
        .Number(static_cast<std::uint32_t>(data.size()))
        .Bytes(data)
        .Number(ByteSum(data));
}

std::vector<std::uint8_t> RegionEntryBytes(std::uint32_t start, std::uint32_t length,
                                           std::string_view name) {
    ExpectedStream entry;
    entry.Number(start).Number(length).Text(name);
    std::vector<std::uint8_t> bytes = entry.Stream();
    // Pads or cuts to the record size. With "NK.bin" the two numbers and the name take 14 bytes
    // and 254 zeros follow; a name longer than 260 bytes would lose its end.
    bytes.resize(REGION_ENTRY_SIZE, 0);
    return bytes;
}

}  // namespace kestrel::testing
