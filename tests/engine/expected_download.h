// What a download is expected to leave in the event log and on the wire, built step by step in
// the order of the download protocol.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_state.h"
#include "tests/support/download_harness.h"

namespace kestrel::testing {

using Trace = std::vector<std::string>;

// The log of a download without the observer's file-group and checksum notes: link calls,
// pauses, states, boxes, timer and bar.
Trace DownloadTrace(const EventLog& log);

class ExpectedTrace {
public:
    explicit ExpectedTrace(const DownloadHarness& harness) : m_harness(harness) {}

    // Timer, state 1, the link with these bytes (none by default) read away from it, the header
    // and the file count with their pauses.
    ExpectedTrace& Opening(const std::vector<std::string>& waiting = {});
    // States 4 and 5 with the name field, the length and their pauses.
    ExpectedTrace& NameAndLength();
    // Bar reset, the given state, then the chunk writes of a part of length bytes.
    ExpectedTrace& Data(std::uint64_t length, DownloadState state = STATE_SEND_IMAGE);
    // Writes of 65530 bytes and the final shorter one, each with its 10 ms pause.
    ExpectedTrace& Chunks(std::uint64_t length);
    // State 9, the pause, these stale bytes (none by default) read away, the checksum and state 14.
    ExpectedTrace& Checksum(const std::vector<std::string>& waiting = {});
    // The look for stale bytes: a read that does not wait for each of these, then one that finds
    // nothing.
    ExpectedTrace& ReadAway(const std::vector<std::string>& found);
    // One poll of the reply wait: its pause and a read that hands out these bytes.
    ExpectedTrace& Poll(std::string_view received);
    ExpectedTrace& FailedPoll();
    // The state the reply sets and the pause after it.
    ExpectedTrace& Replied(DownloadState state);
    // Checksum, one read of "ACK" and state 15.
    ExpectedTrace& ChecksumAndAck();
    // A whole plain file group answered "ACK".
    ExpectedTrace& PlainGroup(std::uint64_t length);
    // Both links closed, output first.
    ExpectedTrace& CloseLink();
    // CloseLink, state 11 and the last pause.
    ExpectedTrace& Closing();
    // The end of a download on a file it cannot use: state 5, the file box with text, CloseLink.
    ExpectedTrace& FileErrorEnd(std::string_view text);

    ExpectedTrace& State(DownloadState state);
    ExpectedTrace& Pause(std::chrono::milliseconds duration);
    ExpectedTrace& Write(std::size_t size);
    ExpectedTrace& ErrorBox(std::string_view text, std::string_view title);
    ExpectedTrace& ApplicationBox(std::string_view text);
    ExpectedTrace& Line(std::string line);

    const Trace& Lines() const { return m_lines; }

private:
    const DownloadHarness& m_harness;
    Trace m_lines;
};

// The bytes a download is expected to write, in order.
class ExpectedStream {
public:
    ExpectedStream& Header();
    ExpectedStream& Number(std::uint32_t value);
    // The 32-byte name field.
    ExpectedStream& Name(std::string_view name);
    ExpectedStream& Bytes(std::span<const std::uint8_t> bytes);
    ExpectedStream& Text(std::string_view text);
    // Region signature, checksum, count and entries of a chain list's announcement.
    ExpectedStream& RegionAnnouncement(std::span<const std::uint8_t> entries);
    // Name, length, data and the byte sum of the data.
    ExpectedStream& PlainGroup(std::string_view name, std::span<const std::uint8_t> data);

    const std::vector<std::uint8_t>& Stream() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// One region entry as it goes on the wire: start, length, then the name and zeros to 260 bytes.
std::vector<std::uint8_t> RegionEntryBytes(std::uint32_t start, std::uint32_t length,
                                           std::string_view name);

}  // namespace kestrel::testing
