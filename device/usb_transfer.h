// One bulk transfer, waited for on the calling thread and cancelled at once by a stop request.
#pragma once

#include <libusb.h>

#include <cstddef>
#include <cstdint>
#include <stop_token>

#include "device/usb_event_thread.h"
#include "device/usb_result.h"

namespace kestrel {

struct BulkOutcome {
    UsbResult result = UsbResult::Failed;
    // Bytes moved, also when the transfer ended early.
    std::size_t count = 0;
};

// Submits one bulk transfer of length bytes on endpoint (its direction bit says which way) with no
// time limit, and returns when it has completed, failed or been cancelled by stop. data must stay
// valid until then; an OUT transfer only reads it.
BulkOutcome RunBulkTransfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                            std::size_t length, UsbEventThread& events, std::stop_token stop);

}  // namespace kestrel
