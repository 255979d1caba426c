// Opening a USB device by its node: wrap the node in libusb, claim interface 0, list its endpoints.
#include "device/usb_device_session.h"

#include <fcntl.h>

#include <cerrno>

namespace kestrel {

namespace {

// Opens a USB device node and keeps it ready for transfers on interface 0. Open goes step by step:
// open the node, wrap it in libusb, claim the interface, copy its endpoint descriptors. What each
// step gains is stored in the session at once, so an early return gives it up along with the
// session. Endpoint then answers from the copies, without asking the device.
const libusb_interface_descriptor* FindInterfaceZero(const libusb_config_descriptor& config) {
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& usbInterface = config.interface[i];
        for (int alt = 0; alt < usbInterface.num_altsetting; ++alt) {
            const libusb_interface_descriptor& setting = usbInterface.altsetting[alt];
            if (setting.bInterfaceNumber == 0 && setting.bAlternateSetting == 0) {
                return &setting;
            }
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<UsbDeviceSession> UsbDeviceSession::Open(libusb_context* context,
                                                         const std::string& devicePath,
                                                         UsbResult& failure) {
    // The reason for the steps that set none of their own. It stays Failed on success too, so
    // callers must go by the returned pointer.
    failure = UsbResult::Failed;
    std::unique_ptr<UsbDeviceSession> session(new UsbDeviceSession());
    session->m_devicePath = devicePath;
    session->m_node = UniqueFd(::open(devicePath.c_str(), O_RDWR | O_CLOEXEC));
    if (!session->m_node.IsOpen()) {
        failure = ResultOfOpenErrno(errno);
        return nullptr;
    }
    libusb_device_handle* handle = nullptr;
    // libusb uses this descriptor but does not own it, so m_node has to stay open as long as the
    // handle is in use.
    if (libusb_wrap_sys_device(context, session->m_node.Get(), &handle) != LIBUSB_SUCCESS) {
        return nullptr;
    }
    session->m_handle.reset(handle);
    // Detaches a bound kernel driver on claim and reattaches it on release.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (const int claimed = libusb_claim_interface(handle, 0); claimed != LIBUSB_SUCCESS) {
        failure = ResultOfLibusbError(claimed);
        return nullptr;
    }
    // Made only after the claim succeeded, so a refused claim leaves nothing to release.
    session->m_claim = std::make_unique<ClaimedInterface>(handle, 0);

    libusb_config_descriptor* rawConfig = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(handle), &rawConfig) !=
        LIBUSB_SUCCESS) {
        return nullptr;
    }
    const LibusbConfigPtr config(rawConfig);
    // setting points into config, so it is valid only until this function returns.
    const libusb_interface_descriptor* setting = FindInterfaceZero(*config);
    if (!setting) {
        return nullptr;
    }
    for (int i = 0; i < setting->bNumEndpoints; ++i) {
        // Copied without its extra descriptors, which go with the configuration.
        libusb_endpoint_descriptor endpoint = setting->endpoint[i];
        endpoint.extra = nullptr;
        endpoint.extra_length = 0;
        session->m_endpoints.push_back(endpoint);
    }
    return session;
}

std::optional<libusb_endpoint_descriptor> UsbDeviceSession::Endpoint(int index) const {
    // index is a position in the descriptor's order, from 0, not an endpoint address: with two
    // endpoints, 0 and 1 are found and 2 gives nullopt.
    if (index < 0 || index >= static_cast<int>(m_endpoints.size())) {
        return std::nullopt;
    }
    return m_endpoints[static_cast<std::size_t>(index)];
}

}  // namespace kestrel
