// The one place that turns libusb codes, transfer statuses and errno of device nodes into the USB
// form's results and the operator's messages.
#pragma once

#include <libusb.h>

#include <string>
#include <string_view>

#include "engine/link_backend.h"

namespace kestrel {

enum class UsbResult {
    Success,
    Cancelled,     // a stop request cancelled the transfer
    TimedOut,      // the transfer's own time limit ran out; what it moved by then counts
    DeviceGone,    // unplugged, the node no longer exists, or the device broke off the transfer
    AccessDenied,  // the node exists but this user may not open it
    InUse,         // another program has claimed the device's interface
    Failed,        // anything else: the device or the bus did not do what was asked
};

// error: 0 or a negative libusb_error.
UsbResult ResultOfLibusbError(int error);
UsbResult ResultOfTransferStatus(libusb_transfer_status status);
// error: errno of an open() of a device node.
UsbResult ResultOfOpenErrno(int error);

// Why a device's pipe could not be opened, for the operator's box.
OpenRefusal RefusalOf(UsbResult result);

// What to tell the operator beyond the standard box about devicePath; empty when nothing.
std::string AdviceFor(UsbResult result, std::string_view devicePath);

}  // namespace kestrel
