// The row's own text, asked with the slot standing for the group that is being sent.
#include "progress_state_text.h"

#include "state_text.h"

namespace kestrel {

std::optional<std::string> ProgressStateText(std::int32_t state, const DeviceRecord& record,
                                             const ImageSlots& slots, std::string_view groupName) {
    if (state == STATE_ALL_DONE) {
        // A package ends with the state too, with more slots or the download's own end to come.
        if (!record.LinkClosed()) {
            return std::nullopt;
        }
        return DownloadEndState(state, record, slots, false).text;
    }
    const int slot = record.currentSlot.load(std::memory_order_relaxed);
    if (state != STATE_SEND_FILE_NAME || groupName.empty() || slot < 0 || slot >= MAX_SLOTS) {
        return StateText(state, record, slots);
    }
    // The texts read only the paths.
    ImageSlots sent;
    for (std::size_t index = 0; index < slots.size(); ++index) {
        sent[index].path = slots[index].path;
    }
    sent[static_cast<std::size_t>(slot)].path = std::string(groupName);
    return StateText(state, record, sent);
}

}  // namespace kestrel
