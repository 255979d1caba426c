// The thread that completes a libusb context's asynchronous transfers.
#pragma once

#include <libusb.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kestrel {

// Handles the context's events while any transfer is in flight and sleeps otherwise. Must be
// destroyed before its context, with no transfer in flight.
class UsbEventThread {
public:
    explicit UsbEventThread(libusb_context* context);
    ~UsbEventThread();
    UsbEventThread(const UsbEventThread&) = delete;
    UsbEventThread& operator=(const UsbEventThread&) = delete;

    // Called before a transfer is submitted, from any thread.
    void TransferStarted();
    // Called once for each TransferStarted: from the transfer's callback, or when it could not be
    // submitted.
    void TransferEnded();

private:
    void Run(std::stop_token stop);

    libusb_context* m_context;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    int m_inFlight = 0;
    std::jthread m_thread;
};

}  // namespace kestrel
