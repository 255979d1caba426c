// What wakes a watch when devices may have come or gone: each form's own notifications, one
// descriptor to wait on, no polling.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/device_access.h"
#include "device/folder_events.h"
#include "device/usb_hotplug.h"
#include "engine/expected.h"
#include "posix/unique_fd.h"

namespace kestrel {

class ArrivalEvents {
public:
    // The events of the forms that options ask: udev's for USB, the device root's for the file
    // form. Why not when one of them cannot be watched.
    static Expected<ArrivalEvents, std::string> Open(const DeviceAccessOptions& options);

    // Readable when an event of any form waits.
    int Fd() const { return m_poll.Get(); }
    // Reads every waiting event; the device paths (as the forms list them) told gone, so that a
    // device that went and came back between two listings is still seen to have gone. The
    // devices to be found now are those of a new listing.
    std::vector<std::string> Take();
    // The file form's device root while it is gone (removed or moved away): its devices come
    // again once it is made again, which Take then sees.
    std::optional<std::string> MissingDeviceRoot() const;

private:
    ArrivalEvents(UniqueFd poll, std::optional<UsbHotplug> usb, std::optional<FolderEvents> files,
                  std::optional<std::string> deviceRoot)
        : m_poll(std::move(poll)),
          m_usb(std::move(usb)),
          m_files(std::move(files)),
          m_deviceRoot(std::move(deviceRoot)) {}

    UniqueFd m_poll;
    std::optional<UsbHotplug> m_usb;
    std::optional<FolderEvents> m_files;
    std::optional<std::string> m_deviceRoot;
};

}  // namespace kestrel
