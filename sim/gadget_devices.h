// N simulated devices as USB gadgets on the first N free device controllers, served in threads of
// their own until destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/gadget_descriptors.h"
#include "sim/simulated_devices.h"

namespace kestrel::sim {

class GadgetDeviceServer;

// vid:pid 1209:0001 is the pid.codes test id.
inline constexpr std::uint16_t DEFAULT_GADGET_VENDOR_ID = 0x1209;
inline constexpr std::uint16_t DEFAULT_GADGET_PRODUCT_ID = 0x0001;

struct GadgetOptions {
    std::uint16_t vendorId = DEFAULT_GADGET_VENDOR_ID;
    std::uint16_t productId = DEFAULT_GADGET_PRODUCT_ID;
    // Device K uses controller firstController + K of the machine's list.
    int firstController = 0;
    EndpointOrder endpointOrder = EndpointOrder::InFirst;
};

// Device K is gadget "kestrel-C" with serial number "kestrel-devsim-C" on controller C
// (C = firstController + K); what it receives is kept under outDir/devC.
class GadgetDevices {
public:
    GadgetDevices(const GadgetOptions& gadget, const SimulatorOptions& options);
    ~GadgetDevices();
    GadgetDevices(const GadgetDevices&) = delete;
    GadgetDevices& operator=(const GadgetDevices&) = delete;

    // Empty when every device is served; otherwise why not (and then none is).
    const std::string& Failure() const { return m_failure; }
    // "controller serial" per device, the first first.
    const std::vector<std::string>& Descriptions() const { return m_descriptions; }

private:
    std::string m_failure;
    std::vector<std::string> m_descriptions;
    std::vector<std::unique_ptr<GadgetDeviceServer>> m_servers;
};

}  // namespace kestrel::sim
