// The file form of discovery: devices are folders under a device root, their pipes FIFOs in them.
#pragma once

#include <string>

#include "device/discovery_form.h"
#include "device/fifo_link_backend.h"

namespace kestrel {

// Serves the simulator, the demo and the tests, and any driver that exposes its pipes as files.
class FileForm final : public DiscoveryForm {
public:
    explicit FileForm(std::string deviceRoot) : m_deviceRoot(std::move(deviceRoot)) {}

    // The entries of deviceRoot/<interfaceClass>/ in name order (byte order); none when that
    // folder cannot be read. Every entry is listed: one that is not a folder fails its probe.
    std::vector<DeviceEntry> ListDevices(std::string_view interfaceClass) override;
    // Opens the device folder (and closes it again).
    ProbeResult Probe(const std::string& devicePath) override;
    LinkBackend& Links() override { return m_links; }

private:
    std::string m_deviceRoot;
    FifoLinkBackend m_links;
};

}  // namespace kestrel
