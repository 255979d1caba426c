// Picks the device controllers and starts one gadget server on each.
#include "sim/gadget_devices.h"

#include "sim/gadget_device_server.h"
#include "sim/received_files.h"

namespace kestrel::sim {

// Checks the request, makes the folder for received data when one is wanted, then starts the
// servers one by one on consecutive entries of the controller list. The first step that fails
// leaves its reason in m_failure and ends the work, so callers must look at Failure() before they
// use the object.
GadgetDevices::GadgetDevices(const GadgetOptions& gadget, const SimulatorOptions& options) {
    if (options.count < 1 || gadget.firstController < 0) {
        m_failure = "the count of devices must be 1 or more";
        return;
    }
    if (options.outDir) {
        m_failure = MakeReceivedFolder(*options.outDir);
        if (!m_failure.empty()) {
            return;
        }
    }
    const std::vector<std::string> controllers = ListDeviceControllers();
    // Controllers below the first one used count too: firstController 2 with 3 devices wants 5 in
    // the list and uses entries 2 to 4.
    const auto wanted = static_cast<std::size_t>(gadget.firstController + options.count);
    if (controllers.size() < wanted) {
        m_failure = std::to_string(wanted) + " USB device controllers wanted, " +
                    std::to_string(controllers.size()) +
                    " found in /sys/class/udc (for tests: modprobe dummy_hcd num=N)";
        return;
    }
    for (int device = 0; device < options.count && m_failure.empty(); ++device) {
        const int index = gadget.firstController + device;
        const std::string& controller = controllers[static_cast<std::size_t>(index)];
        const GadgetIdentity identity{"kestrel-" + std::to_string(index), gadget.vendorId,
                                      gadget.productId, "kestrel-devsim-" + std::to_string(index)};
        std::optional<std::filesystem::path> received;
        if (options.outDir) {
            received = std::filesystem::path(*options.outDir) / ("dev" + std::to_string(index));
        }
        m_servers.push_back(std::make_unique<GadgetDeviceServer>(
            identity, gadget.endpointOrder, controller, options, std::move(received)));
        m_failure = m_servers.back()->Failure();
        m_descriptions.push_back(controller + " " + identity.serialNumber);
    }
    // All or none: clearing the list destroys the servers that did start, which unbinds their
    // gadgets.
    if (!m_failure.empty()) {
        m_servers.clear();
        m_descriptions.clear();
    }
}

// Defined here, where GadgetDeviceServer is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
GadgetDevices::~GadgetDevices() = default;

}  // namespace kestrel::sim
