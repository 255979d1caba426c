// USB devices come first, then the device folders of the file form.
#include "device/discovery_forms.h"

#include "device/file_form.h"
#include "device/usb_form.h"

namespace kestrel {

std::vector<std::unique_ptr<DiscoveryForm>> MakeDiscoveryForms(const DeviceAccessOptions& options) {
    std::vector<std::unique_ptr<DiscoveryForm>> forms;
    if (options.useUsb) {
        forms.push_back(std::make_unique<UsbForm>());
    }
    if (options.deviceRoot) {
        forms.push_back(std::make_unique<FileForm>(*options.deviceRoot));
    }
    return forms;
}

}  // namespace kestrel
