// The texts of the download states, as the window's rows show them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/device_record.h"
#include "engine/image_slot.h"

namespace kestrel::cli {

// The row text for state, filled in from the record's progress context and the slots as the
// monitor fills it; "State N" for a value outside the codes.
std::string StateText(std::int32_t state, const DeviceRecord& record, const ImageSlots& slots);

}  // namespace kestrel::cli
