// Texts of trace events.
#include "tests/support/trace.h"

#include <array>
#include <cstdio>

namespace kestrel::testing::trace {

namespace {

// Builds one-line texts for trace events by joining their parts; nothing is kept between calls, so
// equal arguments give equal lines. Bytes read, replies, stale bytes and file names go through
// Printable, so a control byte in them cannot break the line, while pipe paths and box texts go in
// as they are. State looks its name up here by number, which makes the order of this table part of
// the trace: index 0 is READY and 16 PROGRAM_ERROR.
constexpr std::array<std::string_view, 17> STATE_NAMES = {
    "READY",          "CONFIGURATION", "SEND_HEADER",      "SEND_FILE_COUNT",  "SEND_FILE_NAME",
    "SEND_LENGTH",    "SEND_IMAGE",    "CONNECT_ERROR",    "FILE_OPEN_ERROR",  "FILE_SENT",
    "CHECKSUM_ERROR", "ALL_DONE",      "SEND_REGION_INFO", "SEND_CHAIN_IMAGE", "PROGRAMMING",
    "PROGRAM_DONE",   "PROGRAM_ERROR",
};

}  // namespace

std::string Open(std::string_view pipePath) {
    return "open " + std::string(pipePath);
}

std::string OpenFailed(std::string_view pipePath) {
    return "open " + std::string(pipePath) + " failed";
}

std::string Write(std::size_t size) {
    return "write " + std::to_string(size);
}

std::string Read(std::size_t requested, std::string_view received) {
    return "read " + std::to_string(requested) + " -> '" + Printable(received) + "'";
}

std::string ReadWaiting(std::size_t requested, std::string_view received) {
    return "read waiting " + std::to_string(requested) + " -> '" + Printable(received) + "'";
}

std::string ReadFailed(std::size_t requested) {
    return "read " + std::to_string(requested) + " -> failed";
}

std::string ReadUnscripted(std::size_t requested) {
    return "read " + std::to_string(requested) + " -> not scripted, stopping";
}

std::string Close(std::string_view pipePath) {
    return "close " + std::string(pipePath);
}

std::string Pause(std::chrono::milliseconds duration) {
    return "pause " + std::to_string(duration.count());
}

std::string State(std::int32_t state) {
    // A number outside the table still gets its line instead of an access out of bounds: 17 reads
    // "state 17 ?" and -1 reads "state -1 ?".
    const bool known = state >= 0 && static_cast<std::size_t>(state) < STATE_NAMES.size();
    return "state " + std::to_string(state) + " " +
           std::string(known ? STATE_NAMES[static_cast<std::size_t>(state)] : "?");
}

std::string ErrorBox(int row, std::string_view text, std::string_view title) {
    return "error box row " + std::to_string(row) + " [" + std::string(title) + "] " +
           std::string(text);
}

std::string ApplicationBox(int row, std::string_view text) {
    return "application box row " + std::to_string(row) + " " + std::string(text);
}

std::string TimerStart(std::uint32_t timerId) {
    return "timer " + std::to_string(timerId);
}

std::string BarReset(int row) {
    return "bar 0 row " + std::to_string(row);
}

std::string FileGroup(int slot, std::string_view name, std::uint32_t length) {
    return "group slot " + std::to_string(slot) + " '" + Printable(name) + "' " +
           std::to_string(length);
}

std::string Checksum(std::uint32_t checksum) {
    return "checksum " + std::to_string(checksum);
}

std::string StaleBytes(std::string_view firstBytes, std::size_t count) {
    return "stale " + std::to_string(count) + " '" + Printable(firstBytes) + "'";
}

std::string ReplyBytes(std::string_view reply) {
    return "reply '" + Printable(reply) + "'";
}

std::string Printable(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        // A plain char may be signed: 0x80 would then be -128 and print as FFFFFF80, which the
        // buffer below cuts to \xFF.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5C, so that the four received characters \x0A read
        // \x5Cx0A and stay distinct from a newline byte, which reads \x0A.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += c;
        } else {
            // Room for the four characters of one escape and the terminating null.
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02X", byte);
            text += escaped.data();
        }
    }
    return text;
}

}  // namespace kestrel::testing::trace
