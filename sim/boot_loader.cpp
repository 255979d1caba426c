// A step machine over the host's stream: fixed fields are gathered whole, file data is passed on
// as it comes, so any split of the stream reads the same.
#include "sim/boot_loader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/checksum.h"
#include "engine/constants.h"
#include "engine/little_endian.h"

namespace kestrel::sim {

namespace {

// Parses one download stream byte by byte and decides a reply for each file group. Feed offers
// Take the unread bytes. Take uses up what the current step still wants, and CompleteStep acts on
// the finished step and picks the next through Enter. Data bytes go into the group's checksum, to
// the sink and, if asked, into its files. CompleteChecksum or Break queues the reply, which the
// caller collects with TakeReply. The last entry of m_groups is the one being filled, and
// m_groupOpen tells whether its end is still to be announced.
bool FieldEquals(std::span<const std::uint8_t> field, std::string_view text) {
    return std::equal(field.begin(), field.end(), text.begin(), text.end(),
                      [](std::uint8_t byte, char expected) {
                          return byte == static_cast<std::uint8_t>(expected);
                      });
}

// The bytes up to the first zero byte, as 8-bit text.
std::string TextUpToZero(std::span<const std::uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

}  // namespace

BootLoader::BootLoader(const BootLoaderFaults& faults, BootLoaderSink* sink, bool keepData)
    : m_faults(faults), m_sink(sink), m_keepData(keepData) {
    Enter(Step::Header, STREAM_HEADER.size());
}

void BootLoader::Feed(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // Break changes the step to Dropping, so the next check returns and later calls do not
        // report the extra bytes again.
        if (m_step == Step::Finished) {
            Break("bytes after the last file group");
        }
        if (m_step == Step::Dropping || m_step == Step::Vanished) {
            return;
        }
        // Take uses at least one byte each time, because Enter never leaves a step waiting with
        // nothing needed or with the vanish limit already reached.
        bytes = bytes.subspan(Take(bytes));
    }
}

void BootLoader::EndSession() {
    // A vanished device leaves its group open, so that group is ended here with complete still
    // false. Break and CompleteChecksum have closed theirs already.
    if (m_groupOpen) {
        EndGroup();
    }
}

std::optional<Reply> BootLoader::TakeReply() {
    if (m_replies.empty()) {
        return std::nullopt;
    }
    Reply reply = std::move(m_replies.front());
    m_replies.pop_front();
    return reply;
}

// Clears m_field, so callers must read what they need from the finished field first.
void BootLoader::Enter(Step step, std::uint64_t need) {
    m_step = step;
    m_need = need;
    m_field.clear();
    // The vanish test comes before the empty-step test: with vanishAfter 0 the device goes at its
    // first data step, even when the file is empty.
    if (IsDataStep() && VanishDue()) {
        m_step = Step::Vanished;
        return;
    }
    // A step that needs nothing completes at once, since no byte would arrive to complete it. A
    // plain file of length 0 goes straight on to its checksum this way.
    if (m_need == 0) {
        CompleteStep();
    }
}

// These bytes count towards vanishAfter and the running checksum and reach the sink. The region
// announcement is not among them; EnterRegionData sums its entries separately.
bool BootLoader::IsDataStep() const {
    return m_step == Step::PlainData || m_step == Step::BinHeader || m_step == Step::RecordHead ||
           m_step == Step::RecordData;
}

// BinHeader and RecordHead are both field and data: they are gathered for parsing and also passed
// on as file content. Only the bulk data is never gathered, which keeps m_field small.
bool BootLoader::IsFieldStep() const {
    return m_step != Step::PlainData && m_step != Step::RecordData;
}

bool BootLoader::VanishDue() const {
    // m_dataBytes is never reset between groups, so the limit counts across the whole session.
    return m_faults.vanishAfter && m_dataBytes >= *m_faults.vanishAfter;
}

std::size_t BootLoader::Take(std::span<const std::uint8_t> bytes) {
    const bool data = IsDataStep();
    std::uint64_t room = m_need;
    if (data && m_faults.vanishAfter) {
        // Stops exactly at the limit: with vanishAfter 1000, 996 bytes received and 10 needed,
        // only 4 are taken. The difference cannot wrap, as a data step is left once the limit is
        // reached.
        room = std::min(room, *m_faults.vanishAfter - m_dataBytes);
    }
    const auto part =
        bytes.first(static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size())));
    if (IsFieldStep()) {
        m_field.insert(m_field.end(), part.begin(), part.end());
    }
    if (data) {
        ReceivedGroup& group = Current();
        m_dataBytes += part.size();
        // Updated before OnData, so the sink sees a sum that includes the bytes it is given.
        group.checksumComputed = AddToChecksum(group.checksumComputed, part);
        if (m_keepData) {
            group.files.back().insert(group.files.back().end(), part.begin(), part.end());
        }
        if (m_sink) {
            m_sink->OnData(group, m_file, part);
        }
    }
    // Must come before CompleteStep, which sets m_need for the next step.
    m_need -= part.size();
    // Vanishing wins when the same byte also completes the step, so nothing after that point is
    // parsed.
    if (data && VanishDue()) {
        m_step = Step::Vanished;
    } else if (m_need == 0) {
        CompleteStep();
    }
    return part.size();
}

// The current field must hold a whole number at offset; the need given to Enter ensures that.
std::uint32_t BootLoader::FieldNumber(std::size_t offset) const {
    return DecodeLittleEndian(
        std::span<const std::uint8_t, WIRE_NUMBER_SIZE>(m_field.data() + offset, WIRE_NUMBER_SIZE));
}

void BootLoader::CompleteStep() {
    switch (m_step) {
        case Step::Header:
            if (!FieldEquals(m_field, STREAM_HEADER)) {
                Break("the stream does not begin with \"MCIF\"");
                return;
            }
            Enter(Step::FileCount, WIRE_NUMBER_SIZE);
            return;
        case Step::FileCount:
            m_fileCount = FieldNumber(0);
            if (m_fileCount == 0) {
                m_step = Step::Finished;
                return;
            }
            Enter(Step::Name, NAME_FIELD_SIZE);
            return;
        case Step::Name:
            StartGroup();
            Enter(Step::Length, WIRE_NUMBER_SIZE);
            return;
        case Step::Length:
            Current().length = FieldNumber(0);
            // Set only once the length is known, so the sink gets OnGroupEnd only for a group
            // whose OnGroupStart it has seen.
            m_groupOpen = true;
            if (m_sink) {
                m_sink->OnGroupStart(Current());
            }
            EnterGroupData();
            return;
        case Step::PlainData:
            Enter(Step::Checksum, WIRE_NUMBER_SIZE);
            return;
        case Step::RegionSignature:
            if (!FieldEquals(m_field, REGION_SIGNATURE)) {
                Break("the chain list's region announcement has no \"N000FF\" signature");
                return;
            }
            Enter(Step::RegionChecksum, WIRE_NUMBER_SIZE);
            return;
        case Step::RegionChecksum:
            Enter(Step::RegionCount, WIRE_NUMBER_SIZE);
            return;
        case Step::RegionCount:
            m_regionCount = FieldNumber(0);
            // This limit also bounds how much the RegionEntries step gathers in m_field.
            if (m_regionCount > static_cast<std::uint32_t>(MAX_REGIONS)) {
                Break("the chain list announces " + std::to_string(m_regionCount) +
                      " regions, more than a region table holds");
                return;
            }
            Enter(Step::RegionEntries, std::uint64_t{m_regionCount} * REGION_ENTRY_SIZE);
            return;
        case Step::RegionEntries:
            EnterRegionData();
            return;
        case Step::BinHeader:
            // Only the signature is checked. Take has already summed the whole header and passed
            // it to the sink.
            if (!FieldEquals(std::span(m_field).first(BIN_SIGNATURE.size()), BIN_SIGNATURE)) {
                Break("listed image " + std::to_string(m_file) + " is not a BIN image");
                return;
            }
            Enter(Step::RecordHead, RECORD_HEAD_SIZE);
            return;
        case Step::RecordHead:
            EnterRecord();
            return;
        case Step::RecordData:
            Enter(Step::RecordHead, RECORD_HEAD_SIZE);
            return;
        case Step::Checksum:
            CompleteChecksum(FieldNumber(0));
            return;
        case Step::Finished:
        case Step::Dropping:
        case Step::Vanished:
            return;
    }
}

void BootLoader::StartGroup() {
    ReceivedGroup group;
    group.index = static_cast<int>(m_groups.size());
    group.name = TextUpToZero(m_field);
    m_groups.push_back(std::move(group));
}

void BootLoader::EnterGroupData() {
    // A chain list's end is found by following its records, not from its announced length. Its
    // checksum is started in EnterRegionData.
    if (Current().name == CHAIN_LIST_NAME) {
        Enter(Step::RegionSignature, REGION_SIGNATURE.size());
        return;
    }
    Current().checksumComputed = StartingChecksum();
    StartFile(0);
    Enter(Step::PlainData, Current().length);
}

void BootLoader::EnterRegionData() {
    ReceivedGroup& group = Current();
    // The sum starts from 0 with the raw entries, and Take then adds the images' bytes to it.
    group.checksumComputed = AddToChecksum(0, m_field);
    for (std::uint32_t entry = 0; entry < m_regionCount; ++entry) {
        const auto name = std::span(m_field).subspan(entry * REGION_ENTRY_SIZE + REGION_NAME_OFFSET,
                                                     REGION_NAME_SIZE);
        // All names are stored before StartFile, so the sink can look up regionNames by file
        // number from the first OnFileStart.
        group.regionNames.push_back(TextUpToZero(name));
    }
    if (m_regionCount == 0) {
        Enter(Step::Checksum, WIRE_NUMBER_SIZE);
        return;
    }
    StartFile(0);
    Enter(Step::BinHeader, BIN_HEADER_SIZE);
}

// A record whose address is 0 ends its image; its length field is not a data length.
void BootLoader::EnterRecord() {
    const std::uint32_t address = FieldNumber(0);
    const std::uint32_t length = FieldNumber(WIRE_NUMBER_SIZE);
    if (address != 0) {
        Enter(Step::RecordData, length);
        return;
    }
    // m_file counts from 0: with 3 regions, images 0 and 1 lead to another image and image 2 leads
    // to the checksum.
    if (static_cast<std::uint32_t>(m_file + 1) < m_regionCount) {
        StartFile(m_file + 1);
        Enter(Step::BinHeader, BIN_HEADER_SIZE);
        return;
    }
    Enter(Step::Checksum, WIRE_NUMBER_SIZE);
}

void BootLoader::StartFile(int file) {
    m_file = file;
    if (m_keepData) {
        // Take appends to files.back(), so every file needs its entry before its first data byte.
        Current().files.emplace_back();
    }
    if (m_sink) {
        m_sink->OnFileStart(Current(), file);
    }
}

// An "NK.bin" right after an "EBOOT.nb0" of exactly a package's boot part is the second part of
// a package, whose sum runs on. Two plain files of those names, as a bench may well hold, are not:
// a package's boot part is always announced at its full size.
std::uint32_t BootLoader::StartingChecksum() const {
    const ReceivedGroup& group = m_groups.back();
    if (group.name != OS_PART_NAME || m_groups.size() < 2) {
        return 0;
    }
    // The current group is already in the list, so the one before it is second from the end.
    const ReceivedGroup& previous = m_groups[m_groups.size() - 2];
    if (previous.name == BOOT_PART_NAME && previous.length == BOOT_PART_SIZE) {
        return previous.checksumComputed;
    }
    return 0;
}

void BootLoader::CompleteChecksum(std::uint32_t received) {
    ReceivedGroup& group = Current();
    group.checksumReceived = received;
    group.complete = true;
    // An unset nakGroup equals no index. With nakGroup 1, the second group gets "NAK" even if its
    // sums match.
    const bool programmed =
        received == group.checksumComputed && m_faults.nakGroup != std::optional(group.index);
    if (!m_faults.silent) {
        group.reply = programmed ? REPLY_ACK : REPLY_NAK;
        QueueReply(group.index, group.reply);
    }
    // The reply is stored before this call so that the sink sees it. A "NAK" does not stop the
    // session; the next group is read as usual.
    EndGroup();
    if (m_groups.size() == m_fileCount) {
        m_step = Step::Finished;
        return;
    }
    Enter(Step::Name, NAME_FIELD_SIZE);
}

void BootLoader::EndGroup() {
    m_groupOpen = false;
    if (m_sink) {
        m_sink->OnGroupEnd(Current());
    }
}

// The rest of the session cannot be read. A host still sending waits for a reply, so it gets
// "NAK" (unless the device is silent); after the last group nobody waits.
void BootLoader::Break(std::string problem) {
    // Must be worked out before m_step is overwritten on the next line.
    const bool hostWaits = m_step != Step::Finished && !m_faults.silent;
    m_step = Step::Dropping;
    // With no group open, as after a bad stream header or after the last group, the problem
    // belongs to the session and not to a group.
    if (!m_groupOpen) {
        m_problem = std::move(problem);
        if (hostWaits) {
            QueueReply(-1, REPLY_NAK);
        }
        return;
    }
    ReceivedGroup& group = Current();
    group.problem = std::move(problem);
    if (hostWaits) {
        group.reply = REPLY_NAK;
        QueueReply(group.index, group.reply);
    }
    EndGroup();
}

void BootLoader::QueueReply(int group, std::string_view text) {
    Reply reply{group, std::string(text), {}};
    // With both faults set, "NAK" goes out as three pieces: the stray bytes, "N", then "AK". The
    // text field keeps the whole answer.
    if (m_faults.garbageReply) {
        reply.pieces.emplace_back(GARBAGE_BYTES);
    }
    if (m_faults.splitReply) {
        reply.pieces.emplace_back(text.substr(0, 1));
        reply.pieces.emplace_back(text.substr(1));
    } else {
        reply.pieces.emplace_back(text);
    }
    m_replies.push_back(std::move(reply));
}

}  // namespace kestrel::sim
