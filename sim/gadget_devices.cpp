// Picks the device controllers and binds a gadget to each as the devices arrive.
#include "sim/gadget_devices.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "sim/device_arrivals.h"
#include "sim/gadget_device_server.h"
#include "sim/received_files.h"

namespace kestrel::sim {

class GadgetDevices::Impl final : private ArrivingDevices {
public:
    Impl(const GadgetOptions& gadget, const SimulatorOptions& options, DeviceNotice notice)
        : m_gadget(gadget), m_options(options), m_notice(std::move(notice)) {
        if (options.count < 1 || gadget.firstController < 0) {
            m_started = std::string("the count of devices must be 1 or more");
            return;
        }
        if (options.outDir) {
            m_started = MakeReceivedFolder(*options.outDir);
            if (!m_started) {
                return;
            }
        }
        const std::vector<std::string> controllers = ListDeviceControllers();
        const auto wanted = static_cast<std::size_t>(gadget.firstController + options.count);
        if (controllers.size() < wanted) {
            m_started = std::to_string(wanted) + " USB device controllers wanted, " +
                        std::to_string(controllers.size()) +
                        " found in /sys/class/udc (for tests: modprobe dummy_hcd num=N)";
            return;
        }
        m_slots.resize(static_cast<std::size_t>(options.count));
        for (std::size_t slot = 0; slot < m_slots.size(); ++slot) {
            m_slots[slot].controller =
                controllers[static_cast<std::size_t>(gadget.firstController) + slot];
        }
        m_started = m_arrivals.Start(m_options, *this, m_notice);
        if (!m_started) {
            m_slots.clear();
        }
    }

    const Expected<void, std::string>& Started() const { return m_started; }
    std::vector<std::string> Descriptions() const {
        const std::lock_guard lock(m_mutex);
        std::vector<std::string> descriptions;
        for (const auto& slot : m_slots) {
            if (slot.server && !slot.server->Gone()) {
                descriptions.push_back(slot.server->Name());
            }
        }
        return descriptions;
    }

private:
    // One device controller and the device bound to it, if any. What it receives is kept by the
    // controller, so that the log of a device bound again goes on counting its downloads.
    struct Slot {
        std::string controller;
        std::unique_ptr<ReceivedFiles> received;
        std::unique_ptr<GadgetDeviceServer> server;
    };

    int Present() override {
        std::vector<std::unique_ptr<GadgetDeviceServer>> gone;
        int present = 0;
        {
            const std::lock_guard lock(m_mutex);
            for (auto& slot : m_slots) {
                if (slot.server && slot.server->Gone()) {
                    gone.push_back(std::move(slot.server));
                }
                present += slot.server ? 1 : 0;
            }
        }
        // Their gadgets are removed outside the lock: it takes a while.
        gone.clear();
        return present;
    }

    // On the first controller that has no device.
    Expected<ArrivedDevice, std::string> Arrive() override {
        const std::lock_guard lock(m_mutex);
        const auto slot = std::find_if(m_slots.begin(), m_slots.end(),
                                       [](const Slot& slot) { return !slot.server; });
        if (slot == m_slots.end()) {
            return std::string("every device controller has a device");
        }
        const std::string index =
            std::to_string(m_gadget.firstController + (slot - m_slots.begin()));
        const GadgetIdentity identity{"kestrel-" + index, m_gadget.vendorId, m_gadget.productId,
                                      "kestrel-devsim-" + index};
        if (m_options.outDir && !slot->received) {
            slot->received = std::make_unique<ReceivedFiles>(
                std::filesystem::path(*m_options.outDir) / ("dev" + index));
        }
        auto server =
            std::make_unique<GadgetDeviceServer>(identity, m_gadget.endpointOrder, slot->controller,
                                                 m_options, slot->received.get(), m_notice);
        if (!server->Started()) {
            return server->Started().error();
        }
        slot->server = std::move(server);
        return ArrivedDevice{slot->server->Name()};
    }

    const GadgetOptions m_gadget;
    const SimulatorOptions m_options;
    const DeviceNotice m_notice;
    Expected<void, std::string> m_started;
    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    // Last, so that it has stopped before what it uses goes.
    DeviceArrivals m_arrivals;
};

GadgetDevices::GadgetDevices(const GadgetOptions& gadget, const SimulatorOptions& options,
                             DeviceNotice notice)
    : m_impl(std::make_unique<Impl>(gadget, options, std::move(notice))) {}

// Defined here, where GadgetDeviceServer is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
GadgetDevices::~GadgetDevices() = default;

const Expected<void, std::string>& GadgetDevices::Started() const {
    return m_impl->Started();
}

std::vector<std::string> GadgetDevices::Descriptions() const {
    return m_impl->Descriptions();
}

}  // namespace kestrel::sim
