// The file form of discovery: devices are folders under a device root, their pipes FIFOs in them.
#pragma once

#include <string>

#include "device/discovery_form.h"
#include "device/fifo_link_backend.h"
#include "engine/expected.h"

namespace kestrel {

// Serves the simulator, the demo and the tests, and any driver that exposes its pipes as files.
class FileForm final : public DiscoveryForm {
public:
    explicit FileForm(std::string deviceRoot) : m_deviceRoot(std::move(deviceRoot)) {}

    // The device folders (folders that hold an entry "PIPE01", whatever it is) in
    // deviceRoot/<interfaceClass>/ in name order (byte order); none when that folder cannot be
    // read. Other entries (files, broken links, other folders) are no devices and are passed
    // over. A device reached twice (a symlink to another entry's folder) is listed once, by its
    // own folder's name where that is one of them.
    std::vector<DeviceEntry> ListDevices(std::string_view interfaceClass) override;
    // Opens the device folder (and closes it again). A refused access says so.
    ProbeResult Probe(const std::string& devicePath) override;
    LinkBackend& Links() override { return m_links; }

private:
    std::string m_deviceRoot;
    FifoLinkBackend m_links;
};

// Done when deviceRoot can be searched; otherwise why no device can be found under it at all (it
// does not exist, is no folder, or may not be read).
Expected<void, std::string> CheckDeviceRoot(const std::string& deviceRoot);

}  // namespace kestrel
