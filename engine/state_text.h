// The text of each download state, as a device's row shows it; the window and kestrel-cli both
// ask here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device_record.h"
#include "image_slot.h"

namespace kestrel {

// The text of STATE_READY, which a row also shows before any download.
inline constexpr std::string_view READY_TEXT = "Ready";

// The text for state with its one value filled in from the record's progress context and the
// slots: the file count, the slot's file name, the length (unsigned, as sent) or the chain entry's
// name. "State N" for a value outside the codes.
std::string StateText(std::int32_t state, const DeviceRecord& record, const ImageSlots& slots);

}  // namespace kestrel
