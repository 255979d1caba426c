// The operator's limit on a device's wait for its reply to a file. The protocol has none, so it is
// off unless set; the window and kestrel-cli both stop a download that waits longer than it, and
// that download counts as failed.
#pragma once

#include <chrono>

#include "device_record.h"

namespace kestrel {

inline constexpr double MAX_REPLY_TIMEOUT_SECONDS = 1e6;

// True when seconds is a limit that may be set: finite, above 0, at most
// MAX_REPLY_TIMEOUT_SECONDS.
bool IsReplyTimeoutAccepted(double seconds);

// True when, at now, record has read for its reply in STATE_PROGRAMMING for longer than
// limitSeconds. Any thread; a wait that has just ended is never taken for a long one.
bool ReplyTimedOut(const DeviceRecord& record, double limitSeconds,
                   std::chrono::steady_clock::time_point now);

}  // namespace kestrel
