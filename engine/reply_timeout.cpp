// The reply limit, measured from the record's own time of entering STATE_PROGRAMMING.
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
    return now - record.StateSince() > std::chrono::duration<double>(limitSeconds);
}

}  // namespace kestrel
