// The operator's limit on a device's wait for its reply to a file, and on a write it does not
// take. The protocol has neither, so it is off unless set; the window and kestrel-cli both stop a
// download that waits longer than it, and that download counts as failed.
#pragma once

#include <chrono>

#include "device_record.h"
#include "number_range.h"

namespace kestrel {

// The limits that may be set; at most a million seconds, far inside the clocks' ranges.
inline constexpr NumberRange REPLY_TIMEOUT_RANGE{0.0, 1e6, false};

// Which wait of a download ran out of the limit.
enum class WaitTimeout {
    None,
    NoReply,      // its reply has not come
    NoDataTaken,  // the device has not taken a write: it stopped taking data
};

// What record has waited on for longer than limitSeconds at now: the reply it has read for in
// STATE_PROGRAMMING, or the one write under way (each write has the whole limit, so a slow device
// that keeps taking data is never stopped). Any thread; a wait that has just ended is never taken
// for a long one.
WaitTimeout ReplyTimedOut(const DeviceRecord& record, double limitSeconds,
                          std::chrono::steady_clock::time_point now);

}  // namespace kestrel
