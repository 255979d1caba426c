// Classes of the download state codes.
#include "download_state.h"

namespace kestrel {

// Sorts the codes into two sets that do not overlap; STATE_READY and unknown values are in
// neither. The sets interleave (8 and 10 are end states, 9 is busy), so a range test cannot
// replace the switches, and a new code answers false until it is listed.
bool IsBusyState(std::int32_t state) {
    switch (state) {
        case STATE_CONFIGURATION:
        case STATE_SEND_HEADER:
        case STATE_SEND_FILE_COUNT:
        case STATE_SEND_FILE_NAME:
        case STATE_SEND_LENGTH:
        case STATE_SEND_IMAGE:
        case STATE_FILE_SENT:
        case STATE_SEND_REGION_INFO:
        case STATE_SEND_CHAIN_IMAGE:
        case STATE_PROGRAMMING:
        case STATE_PROGRAM_DONE:
            return true;
        default:
            return false;
    }
}

bool IsSendingState(std::int32_t state) {
    return IsBusyState(state) && state != STATE_PROGRAMMING && state != STATE_PROGRAM_DONE;
}

bool IsEndState(std::int32_t state) {
    switch (state) {
        case STATE_CONNECT_ERROR:
        case STATE_FILE_OPEN_ERROR:
        case STATE_CHECKSUM_ERROR:
        case STATE_ALL_DONE:
        case STATE_PROGRAM_ERROR:
            return true;
        default:
            return false;
    }
}

bool IsFailureState(std::int32_t state) {
    // Built on IsEndState, so an end state added there counts as a failure unless it is excluded
    // here.
    return IsEndState(state) && state != STATE_ALL_DONE;
}

}  // namespace kestrel
