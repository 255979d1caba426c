// The state texts of kestrel-cli's progress: a file group named as the device gets it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/device_record.h"
#include "engine/image_slot.h"

namespace kestrel::cli {

// The row's state text, except that the file name sent is groupName (a package's "EBOOT.nb0" and
// "NK.bin" rather than the package's own name), where one has been announced.
std::string ProgressStateText(std::int32_t state, const DeviceRecord& record,
                              const ImageSlots& slots, std::string_view groupName);

}  // namespace kestrel::cli
