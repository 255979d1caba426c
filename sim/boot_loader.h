// The device side of the download protocol, with no transport: bytes in, replies out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::sim {

// Fault behaviour of a simulated boot loader, for tests and for trying the tool.
struct BootLoaderFaults {
    std::optional<int> nakGroup;           // answer "NAK" to file group K (0-based)
    bool splitReply = false;               // send the reply in pieces
    bool garbageReply = false;             // send stray bytes before the reply
    bool silent = false;                   // never answer
    std::optional<std::uint64_t> vanishAfter;  // vanish after this many data bytes
};

// One received file group (or one listed image of a chain list), as kept and logged.
struct ReceivedGroup {
    int index = 0;                    // NN: the group's place in the stream, from 0
    std::string name;                 // as sent, up to its first zero byte
    std::uint32_t length = 0;         // announced
    std::uint32_t checksumReceived = 0;
    std::uint32_t checksumComputed = 0;
    std::string reply;                // "ACK", "NAK" or empty when none was sent
    std::vector<std::vector<std::uint8_t>> files;       // the data (one per listed image for a list)
    std::vector<std::string> regionNames;               // a chain list's region names
};

}  // namespace kestrel::sim
