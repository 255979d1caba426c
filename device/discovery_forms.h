// The forms of discovery that device access asks, in the order it asks them.
#pragma once

#include <memory>
#include <vector>

#include "device/device_access.h"
#include "device/discovery_form.h"

namespace kestrel {

std::vector<std::unique_ptr<DiscoveryForm>> MakeDiscoveryForms(const DeviceAccessOptions& options);

}  // namespace kestrel
