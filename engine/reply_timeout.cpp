// The reply limit, measured from when the download began to read the reply (the host's own pause
// before it reads is not the device's delay), and the same limit on each write.
#include "reply_timeout.h"

#include <optional>

namespace kestrel {

WaitTimeout ReplyTimedOut(const DeviceRecord& record, double limitSeconds,
                          std::chrono::steady_clock::time_point now) {
    const auto longer = [&](std::optional<std::chrono::steady_clock::time_point> since) {
        return since && now - *since > std::chrono::duration<double>(limitSeconds);
    };
    if (longer(record.WriteSince())) {
        return WaitTimeout::NoDataTaken;
    }
    if (record.LoadState() == STATE_PROGRAMMING && longer(record.ReplyReadSince())) {
        return WaitTimeout::NoReply;
    }
    return WaitTimeout::None;
}

}  // namespace kestrel
