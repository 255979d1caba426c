// Owning wrappers for the handles of the USB form: udev objects and libusb objects.
#pragma once

#include <libudev.h>
#include <libusb.h>

#include <memory>

#include "posix/unique_fd.h"

namespace kestrel {

// Ties each udev and libusb object to a std::unique_ptr whose deleter picks the release call by
// overload on the pointer type, so a single stateless struct serves each library. ClaimedInterface
// does the same for a claim, which has no pointer of its own to own. Lifetimes nest: a claim must
// end before its handle closes, and handles must close before their context exits.
struct UdevReleaser {
    void operator()(udev* object) const { udev_unref(object); }
    void operator()(udev_enumerate* object) const { udev_enumerate_unref(object); }
    void operator()(udev_device* object) const { udev_device_unref(object); }
};
using UdevPtr = std::unique_ptr<udev, UdevReleaser>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevReleaser>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevReleaser>;

// libusb_exit takes null to mean the default context, but unique_ptr skips its deleter when empty,
// so that case does not arise.
struct LibusbReleaser {
    void operator()(libusb_context* context) const { libusb_exit(context); }
    void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
    void operator()(libusb_transfer* transfer) const { libusb_free_transfer(transfer); }
    void operator()(libusb_config_descriptor* config) const {
        libusb_free_config_descriptor(config);
    }
};
using LibusbContextPtr = std::unique_ptr<libusb_context, LibusbReleaser>;
using LibusbHandlePtr = std::unique_ptr<libusb_device_handle, LibusbReleaser>;
using LibusbTransferPtr = std::unique_ptr<libusb_transfer, LibusbReleaser>;
using LibusbConfigPtr = std::unique_ptr<libusb_config_descriptor, LibusbReleaser>;

// Interface 0 claimed on an open handle; released when this goes out of scope.
class ClaimedInterface {
public:
    // Makes no claim itself: number must already be claimed on handle, since the destructor
    // releases it unconditionally.
    ClaimedInterface(libusb_device_handle* handle, int number)
        : m_handle(handle), m_number(number) {}
    // A copy would release the same claim twice.
    ClaimedInterface(const ClaimedInterface&) = delete;
    ClaimedInterface& operator=(const ClaimedInterface&) = delete;
    ~ClaimedInterface() { libusb_release_interface(m_handle, m_number); }

private:
    // Borrowed, and must still be open when the destructor runs; an owner of both declares the
    // handle first.
    libusb_device_handle* m_handle;
    int m_number;
};

}  // namespace kestrel
