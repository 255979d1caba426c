// Reading away a device's stale bytes, as many as it has sent, up to a bound.
#include "stale_reply.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestrel {

namespace {

// A device that keeps sending cannot hold the download here: what is left is read as a reply
// would be, and a reply is only "ACK" or "NAK".
constexpr std::size_t STALE_READ_LIMIT = 16 * STALE_READ_SIZE;
// Enough to show what the bytes were: a reply and some around it.
constexpr std::size_t STALE_BYTES_SHOWN = 32;

}  // namespace

bool ReadAwayStaleBytes(DownloadContext& context, DeviceLink& link) {
    if (context.Stopped()) {
        return false;
    }
    std::array<std::uint8_t, STALE_READ_SIZE> buffer{};
    std::array<std::uint8_t, STALE_BYTES_SHOWN> shown{};
    std::size_t count = 0;
    while (count < STALE_READ_LIMIT) {
        const ReadResult read = LinkReadWaiting(link, buffer, context.Services());
        if (read.IsDeviceGone() && !context.Stopped()) {
            context.DeviceGone();
            return false;
        }
        if (!read || *read == 0) {
            break;
        }
        const std::size_t received = std::min(*read, buffer.size());
        if (count < shown.size()) {
            std::copy_n(buffer.begin(), std::min(received, shown.size() - count),
                        shown.begin() + static_cast<std::ptrdiff_t>(count));
        }
        count += received;
    }
    if (count > 0) {
        context.NotifyStaleBytes(std::span(shown.data(), std::min(count, shown.size())), count);
    }
    return !context.Stopped();
}

}  // namespace kestrel
