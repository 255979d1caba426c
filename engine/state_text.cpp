// The one table of state texts, and the value each fills in.
#include "state_text.h"

#include <array>
#include <string_view>

#include "download_state.h"
#include "language.h"

namespace kestrel {

namespace {

// Indexed by the state's value, so the order here must follow the state constants. A text too many
// does not compile, but one too few leaves an empty text at the end.
constexpr std::array<std::string_view, STATE_PROGRAM_ERROR + 1> STATE_TEXTS = {{
    READY_TEXT,
    "Configuration",
    "Send - Image Header",
    "Send Number of Files : {}",
    "Send File Name : {}",
    "Send Image's Length : {}",
    "Send Image ...",
    "Connect Error !",
    "File Open Error !",
    "One File Download Complete",
    "Data Checksum Error !",
    "All Files Download Complete",
    "Send Multi-bin region Info",
    "Send Image : {} ...",
    "Programming to Flash...",
    "Programming to Flash Completed",
    "Flash Program Error !",
}};

std::string_view SlotBaseName(const DeviceRecord& record, const ImageSlots& slots) {
    // Loaded once, so that the value checked is the value used as index even if a download thread
    // changes it meanwhile.
    const int slot = record.currentSlot.load(std::memory_order_relaxed);
    if (slot < 0 || slot >= MAX_SLOTS) {
        return {};
    }
    return GetBaseName(slots[static_cast<std::size_t>(slot)].path);
}

}  // namespace

std::string StateText(std::int32_t state, const DeviceRecord& record, const ImageSlots& slots) {
    if (state < STATE_READY || state > STATE_PROGRAM_ERROR) {
        return "State " + std::to_string(state);
    }
    const std::string_view format = STATE_TEXTS[static_cast<std::size_t>(state)];
    switch (state) {
        case STATE_SEND_FILE_COUNT:
            return Filled(format, {std::to_string(CountImageFiles(slots))});
        case STATE_SEND_FILE_NAME:
            return Filled(format, {SlotBaseName(record, slots)});
        case STATE_SEND_LENGTH:
            // Unsigned, as the length goes on the wire: an image of 2 GiB or more is no negative.
            return Filled(
                format, {std::to_string(record.currentFileLength.load(std::memory_order_relaxed))});
        case STATE_SEND_CHAIN_IMAGE:
            return Filled(format, {record.CurrentChainEntryName()});
        default:
            return std::string(format);
    }
}

EndState DownloadEndState(std::int32_t lastState, const DeviceRecord& record,
                          const ImageSlots& slots, bool replyTimedOut) {
    // The first failure outranks both the timeout and the last state, so a download that failed
    // and then moved on to another state still ends as failed. STATE_READY here means that no
    // failure was recorded.
    const std::int32_t failure = record.firstFailure.load(std::memory_order_relaxed);
    if (failure != STATE_READY) {
        return {failure, StateText(failure, record, slots)};
    }
    if (replyTimedOut) {
        // Only the text tells of the timeout; the state stays the last one reached.
        return {lastState, std::string(REPLY_TIMEOUT_TEXT)};
    }
    return {lastState, StateText(lastState, record, slots)};
}

}  // namespace kestrel
