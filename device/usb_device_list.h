// The USB devices that udev marks as being of an interface class, in a stable order.
#pragma once

#include <string_view>
#include <vector>

#include "device/discovery_form.h"

namespace kestrel {

// The present usb_devices whose udev property KESTREL_CLASS equals interfaceClass and that have a
// device node, ordered by bus number, then by port path (1-2 before 1-10, 1-1 before 1-1.3).
std::vector<DeviceEntry> ListUsbDevices(std::string_view interfaceClass);

}  // namespace kestrel
