// The kernel's random source, through getrandom(2): the one libuuid reads too, without a library
// to link, a file to open or a daemon to ask.
#include "publish/record_ids.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kestrel::publish {

namespace {

void FillRandom(std::array<std::uint8_t, 16>& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (errno != EINTR) {
            // Only a kernel older than 3.17 has no getrandom; none that Kestrel runs on.
            std::abort();
        }
    }
}

}  // namespace

std::string NewUuid() {
    std::array<std::uint8_t, 16> bytes{};
    FillRandom(bytes);
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    std::array<char, 37> text{};
    std::snprintf(text.data(), text.size(),
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return std::string(text.data(), 36);
}

void AddRecordIds(nlohmann::ordered_json& record, const std::string& unitId,
                  const std::string& runId) {
    record["unitId"] = unitId;
    record["runId"] = runId;
}

}  // namespace kestrel::publish
