// The state codes through which a device download tells the monitor what it is doing.
#pragma once

#include <cstdint>

namespace kestrel {

enum DownloadState : std::int32_t {
    STATE_READY = 0,
    STATE_CONFIGURATION = 1,
    STATE_SEND_HEADER = 2,
    STATE_SEND_FILE_COUNT = 3,
    STATE_SEND_FILE_NAME = 4,
    STATE_SEND_LENGTH = 5,
    STATE_SEND_IMAGE = 6,
    STATE_CONNECT_ERROR = 7,
    STATE_FILE_OPEN_ERROR = 8,
    STATE_FILE_SENT = 9,
    STATE_CHECKSUM_ERROR = 10,
    STATE_ALL_DONE = 11,
    STATE_SEND_REGION_INFO = 12,
    STATE_SEND_CHAIN_IMAGE = 13,
    STATE_PROGRAMMING = 14,
    STATE_PROGRAM_DONE = 15,
    STATE_PROGRAM_ERROR = 16,
};

// Busy states keep the window's Open, Exit and Download buttons locked.
bool IsBusyState(std::int32_t state);
// The busy states in which the download has bytes to write before it reads a reply: all but the
// reply wait and the reply's own.
bool IsSendingState(std::int32_t state);
// End states stop the monitor's watch of a device (not always the download's last state).
bool IsEndState(std::int32_t state);
// The end states that tell a failure: every end state but STATE_ALL_DONE.
bool IsFailureState(std::int32_t state);

}  // namespace kestrel
