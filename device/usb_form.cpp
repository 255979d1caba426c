// Discovery's side of the USB form: listing through udev and the probe of a device node.
#include "device/usb_form.h"

#include <fcntl.h>

#include <cerrno>

#include "device/usb_device_list.h"
#include "device/usb_handles.h"
#include "device/usb_result.h"

namespace kestrel {

std::vector<DeviceEntry> UsbForm::ListDevices(std::string_view interfaceClass) {
    return ListUsbDevices(interfaceClass);
}

ProbeResult UsbForm::Probe(const std::string& devicePath) {
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_CLOEXEC);
    const int openError = errno;
    // The probe's handle serves no one afterwards.
    const UniqueFd node(fd);
    if (node.IsOpen()) {
        return {};
    }
    return ProbeFailure{AdviceFor(ResultOfOpenErrno(openError), devicePath)};
}

}  // namespace kestrel
