// The device side of the download protocol, with no transport: bytes in, replies out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::sim {

// How long a device takes to program its flash before it answers, unless told otherwise.
inline constexpr int DEFAULT_PROGRAM_MS = 200;
// Between the pieces of a reply: longer than the host's 1000 ms between reads, so that each piece
// arrives in a read of its own.
inline constexpr std::chrono::milliseconds REPLY_PIECE_GAP{1500};
// Stray bytes sent before a reply: none of them can begin "ACK" or "NAK", so a host takes its
// first three bytes for a reply that is neither, never for a success.
inline constexpr std::string_view GARBAGE_BYTES{"\x00\x7f?#", 4};

// Fault behaviour of a simulated boot loader, for tests and for trying the tool.
struct BootLoaderFaults {
    std::optional<int> nakGroup;               // answer "NAK" to file group K (0-based)
    bool splitReply = false;                   // send the reply in pieces
    bool garbageReply = false;                 // send stray bytes before the reply
    bool silent = false;                       // never answer
    std::optional<std::uint64_t> vanishAfter;  // vanish after this many data bytes
};

// One received file group, as kept and logged. A chain list's group holds one file per listed
// image; any other group holds one file.
struct ReceivedGroup {
    int index = 0;             // NN: the group's place in the stream, from 0
    std::string name;          // as sent, up to its first zero byte
    std::uint32_t length = 0;  // announced
    std::uint32_t checksumReceived = 0;
    std::uint32_t checksumComputed = 0;
    std::string reply;      // "ACK", "NAK" or empty when none was sent
    bool complete = false;  // the checksum arrived
    std::string problem;    // why the stream broke in this group; empty when it did not
    std::vector<std::vector<std::uint8_t>> files;  // the data, when the boot loader keeps it
    std::vector<std::string> regionNames;          // a chain list's region names, in table order
};

// A reply that has fallen due. The transport waits the programming time, then writes the pieces
// in order, one write each, REPLY_PIECE_GAP apart.
struct Reply {
    int group = -1;    // the group it answers; -1 for a stream that broke before its first group
    std::string text;  // "ACK" or "NAK"
    std::vector<std::string> pieces;
};

// Told of a session's files as they arrive, so that large images need not be held in memory.
// Called from within BootLoader::Feed and BootLoader::EndSession.
class BootLoaderSink {
public:
    virtual ~BootLoaderSink() = default;
    // The group's name and length have arrived.
    virtual void OnGroupStart(const ReceivedGroup& group) = 0;
    // A file of the group begins: 0 for a plain group, M for a chain list's listed image M (whose
    // region name is group.regionNames[M]).
    virtual void OnFileStart(const ReceivedGroup& group, int file) = 0;
    virtual void OnData(const ReceivedGroup& group, int file,
                        std::span<const std::uint8_t> bytes) = 0;
    // The checksum arrived and the reply is decided, the stream broke in this group, or the
    // session ended in its middle (complete is then false).
    virtual void OnGroupEnd(const ReceivedGroup& group) = 0;
};

// Reads one session's stream as a device must: "MCIF", the file count, then each file group:
// name, length, data (for "chain.lst": the region announcement and the BIN images it lists),
// checksum. Not thread-safe; one per session.
class BootLoader {
public:
    // sink may be null; keepData keeps every file's bytes in its group's files.
    explicit BootLoader(const BootLoaderFaults& faults = {}, BootLoaderSink* sink = nullptr,
                        bool keepData = true);

    // Takes the next bytes the host wrote, split anywhere. Bytes that come after the device
    // vanished, after the stream broke the protocol, or after the last group are dropped.
    void Feed(std::span<const std::uint8_t> bytes);
    // The host has gone: a group still in its middle ends incomplete.
    void EndSession();

    // The oldest reply that has fallen due and not yet been taken.
    std::optional<Reply> TakeReply();
    // The vanish fault was reached: the transport closes its pipes and removes the device.
    bool Vanished() const { return m_step == Step::Vanished; }
    // Every announced group has been received.
    bool Finished() const { return m_step == Step::Finished; }
    // Why the stream broke the protocol, when it did outside a group (or after the last one).
    const std::string& Problem() const { return m_problem; }
    const std::vector<ReceivedGroup>& Groups() const { return m_groups; }

private:
    enum class Step {
        Header,
        FileCount,
        Name,
        Length,
        PlainData,
        RegionSignature,
        RegionChecksum,
        RegionCount,
        RegionEntries,
        BinHeader,
        RecordHead,
        RecordData,
        Checksum,
        Finished,
        Dropping,
        Vanished,
    };

    void Enter(Step step, std::uint64_t need);
    bool IsDataStep() const;
    bool IsFieldStep() const;
    std::size_t Take(std::span<const std::uint8_t> bytes);
    void CompleteStep();
    void StartGroup();
    void EnterGroupData();
    void EnterRegionData();
    void EnterRecord();
    void StartFile(int file);
    void CompleteChecksum(std::uint32_t received);
    void EndGroup();
    void Break(std::string problem);
    void QueueReply(int group, std::string_view text);
    std::uint32_t StartingChecksum() const;
    bool VanishDue() const;
    std::uint32_t FieldNumber(std::size_t offset) const;
    ReceivedGroup& Current() { return m_groups.back(); }

    BootLoaderFaults m_faults;
    BootLoaderSink* m_sink;
    bool m_keepData;

    Step m_step = Step::Header;
    std::uint64_t m_need = 0;  // bytes still wanted by the current step
    std::vector<std::uint8_t> m_field;
    std::uint32_t m_fileCount = 0;
    std::uint32_t m_regionCount = 0;
    int m_file = 0;
    bool m_groupOpen = false;
    std::uint64_t m_dataBytes = 0;
    std::vector<ReceivedGroup> m_groups;
    std::deque<Reply> m_replies;
    std::string m_problem;
};

}  // namespace kestrel::sim
