// State texts with their one value: file count, file name, length or chain entry name.
#include "cli/state_text.h"

#include <fmt/format.h>
#include <array>
#include <string_view>

#include "engine/download_state.h"

namespace kestrel::cli {

namespace {

// Turns a state code into its text by using the code as an index into this table, then fills the
// placeholder, if the text has one, from the record or the slots. The entries have to stay in the
// order of the codes.
constexpr std::array<std::string_view, STATE_PROGRAM_ERROR + 1> STATE_TEXTS = {{
    "Ready",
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
    // Loaded once, so that the value checked is the value used as index even if another thread
    // changes the slot meanwhile. Outside the slots the name is empty, and the text ends after
    // "Send File Name : ".
    const int slot = record.currentSlot.load(std::memory_order_relaxed);
    if (slot < 0 || slot >= MAX_SLOTS) {
        return {};
    }
    return GetBaseName(slots[static_cast<std::size_t>(slot)].path);
}

}  // namespace

std::string StateText(std::int32_t state, const DeviceRecord& record, const ImageSlots& slots) {
    // Has to come before the table lookup, which does no range check of its own.
    if (state < STATE_READY || state > STATE_PROGRAM_ERROR) {
        return fmt::format("State {}", state);
    }
    const std::string_view format = STATE_TEXTS[static_cast<std::size_t>(state)];
    // Each text with a {} needs its own case here: the default returns the text as it stands,
    // braces included.
    switch (state) {
        case STATE_SEND_FILE_COUNT:
            return fmt::format(fmt::runtime(format), CountImageFiles(slots));
        case STATE_SEND_FILE_NAME:
            return fmt::format(fmt::runtime(format), SlotBaseName(record, slots));
        case STATE_SEND_LENGTH:
            // Unsigned, so that a file of 2 GiB or more does not show a negative length.
            return fmt::format(fmt::runtime(format),
                               record.currentFileLength.load(std::memory_order_relaxed));
        case STATE_SEND_CHAIN_IMAGE:
            return fmt::format(fmt::runtime(format), record.CurrentChainEntryName());
        default:
            return std::string(format);
    }
}

}  // namespace kestrel::cli
