// Event handling for asynchronous transfers, run only while one is in flight: a device node that
// is always ready to poll (as some drivers and emulators give) would otherwise keep a core busy.
#include "device/usb_event_thread.h"

namespace kestrel {

UsbEventThread::UsbEventThread(libusb_context* context)
    : m_context(context), m_thread([this](std::stop_token stop) { Run(stop); }) {}

UsbEventThread::~UsbEventThread() {
    m_thread.request_stop();
    libusb_interrupt_event_handler(m_context);
}

void UsbEventThread::TransferStarted() {
    {
        std::lock_guard lock(m_mutex);
        ++m_inFlight;
    }
    m_wake.notify_one();
}

void UsbEventThread::TransferEnded() {
    std::lock_guard lock(m_mutex);
    --m_inFlight;
}

void UsbEventThread::Run(std::stop_token stop) {
    try {
        std::unique_lock lock(m_mutex);
        while (m_wake.wait(lock, stop, [this] { return m_inFlight > 0; }) &&
               !stop.stop_requested()) {
            lock.unlock();
            libusb_handle_events_completed(m_context, nullptr);
            lock.lock();
        }
    } catch (...) {
        // Without its sleep the thread still completes every transfer, each of which ends in
        // its own result; a transfer left uncompleted would hold its download until a stop.
        while (!stop.stop_requested()) {
            libusb_handle_events_completed(m_context, nullptr);
        }
    }
}

}  // namespace kestrel
