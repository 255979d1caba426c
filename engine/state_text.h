// The text of each download state, as a device's row shows it; the window and kestrel-cli both
// ask here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device_record.h"
#include "download_state.h"
#include "image_slot.h"

namespace kestrel {

// The text of STATE_READY, which a row also shows before any download.
inline constexpr std::string_view READY_TEXT = "Ready";

// The last text of a row whose download was stopped for want of a reply.
inline constexpr std::string_view REPLY_TIMEOUT_TEXT = "Reply Timeout !";

// How a download ended, as its row tells it.
struct EndState {
    // The state whose text is told: the first failure, or else the last state.
    std::int32_t code = STATE_READY;
    std::string text;
};

// What a row shows once its download has ended: the first failure the download published (it
// stays although the download went on to later files), else REPLY_TIMEOUT_TEXT when it was stopped
// for want of a reply, else the text of lastState. Read after the download thread has returned.
EndState DownloadEndState(std::int32_t lastState, const DeviceRecord& record,
                          const ImageSlots& slots, bool replyTimedOut);

// The text for state with its one value filled in from the record's progress context and the
// slots: the file count, the slot's file name, the length (unsigned, as sent) or the chain entry's
// name. "State N" for a value outside the codes.
std::string StateText(std::int32_t state, const DeviceRecord& record, const ImageSlots& slots);

}  // namespace kestrel
