// One bulk transfer, waited for on the calling thread and cancelled at once by a stop request.
#pragma once

#include <libusb.h>

#include <chrono>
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

// Submits one bulk transfer of length bytes on endpoint (its direction bit says which way), and
// returns when it has completed, failed, been cancelled by stop or run out of its time limit
// (none when zero). data must stay valid until then; an OUT transfer only reads it.
BulkOutcome RunBulkTransfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                            std::size_t length, UsbEventThread& events, std::stop_token stop,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(0));

}  // namespace kestrel
