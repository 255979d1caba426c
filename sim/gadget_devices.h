// N simulated devices as USB gadgets on the first N free device controllers, served in threads of
// their own until destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expected.h"
#include "sim/gadget_descriptors.h"
#include "sim/simulated_devices.h"

namespace kestrel::sim {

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
// (C = firstController + K); what it receives is kept under outDir/devC. A device arrives by being
// bound to its controller and leaves by being unbound; with arriveEvery, the free controller that
// comes first in the list is bound at the next tick, also one whose device has left: the host then
// sees a new attachment (a new device address) on the same port.
class GadgetDevices {
public:
    // notice (may be empty) hears of arrivals at a tick and departures ("arrived CONTROLLER
    // SERIAL", "left CONTROLLER SERIAL"), from the simulator's own threads.
    GadgetDevices(const GadgetOptions& gadget, const SimulatorOptions& options,
                  DeviceNotice notice = {});
    ~GadgetDevices();
    GadgetDevices(const GadgetDevices&) = delete;
    GadgetDevices& operator=(const GadgetDevices&) = delete;

    // Done when every device of the start is served; otherwise why not (and then none is).
    const Expected<void, std::string>& Started() const;
    // "CONTROLLER SERIAL" of each device bound, in controller order.
    std::vector<std::string> Descriptions() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kestrel::sim
