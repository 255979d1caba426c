// The reply limit, measured from when the download began to read the reply: the host's own pause
// before it reads is not the device's delay.
#include "reply_timeout.h"

#include <cmath>

namespace kestrel {

bool IsReplyTimeoutAccepted(double seconds) {
    return std::isfinite(seconds) && seconds > 0 && seconds <= MAX_REPLY_TIMEOUT_SECONDS;
}

bool ReplyTimedOut(const DeviceRecord& record, double limitSeconds,
                   std::chrono::steady_clock::time_point now) {
    if (record.LoadState() != STATE_PROGRAMMING) {
        return false;
    }
    const auto since = record.ReplyReadSince();
    return since && now - *since > std::chrono::duration<double>(limitSeconds);
}

}  // namespace kestrel
