// An asynchronous bulk transfer made to look synchronous, so that a stop can cancel it in flight.
#include "device/usb_transfer.h"

#include <climits>
#include <condition_variable>
#include <mutex>

#include "device/usb_handles.h"

namespace kestrel {

namespace {

struct Completion {
    explicit Completion(UsbEventThread& thread) : events(&thread) {}
    UsbEventThread* events;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

// Runs on the event thread. The waiting thread frees the transfer once done is set, so nothing
// here touches the transfer or the completion after the lock is released.
void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer) {
    auto* completion = static_cast<Completion*>(transfer->user_data);
    completion->events->TransferEnded();
    std::lock_guard lock(completion->mutex);
    completion->done = true;
    completion->finished.notify_one();
}

}  // namespace

BulkOutcome RunBulkTransfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                            std::size_t length, UsbEventThread& events, std::stop_token stop,
                            std::chrono::milliseconds limit) {
    if (length > static_cast<std::size_t>(INT_MAX)) {
        return {UsbResult::Failed, 0};
    }
    LibusbTransferPtr transfer(libusb_alloc_transfer(0));
    if (!transfer) {
        return {UsbResult::Failed, 0};
    }
    Completion completion(events);
    libusb_fill_bulk_transfer(transfer.get(), handle, endpoint, data, static_cast<int>(length),
                              OnTransferDone, &completion, static_cast<unsigned>(limit.count()));
    events.TransferStarted();
    const int submitted = libusb_submit_transfer(transfer.get());
    if (submitted != LIBUSB_SUCCESS) {
        events.TransferEnded();
        return {ResultOfLibusbError(submitted), 0};
    }
    {
        // Destroyed before the transfer is freed: its destructor waits for a cancel in progress.
        std::stop_callback cancel(stop, [&transfer] { libusb_cancel_transfer(transfer.get()); });
        std::unique_lock lock(completion.mutex);
        completion.finished.wait(lock, [&completion] { return completion.done; });
    }
    return {ResultOfTransferStatus(transfer->status),
            static_cast<std::size_t>(transfer->actual_length)};
}

}  // namespace kestrel
