// Discovery over the combined listing of every form, and the link router for their devices.
#include "device/device_access.h"

#include <algorithm>
#include <map>

#include "device/discovery_forms.h"
#include "device/link_router.h"
#include "engine/messages.h"

namespace kestrel {

class DeviceAccess::Impl {
public:
    Impl(std::vector<std::unique_ptr<DiscoveryForm>> forms, std::optional<PortList> ports)
        : m_forms(std::move(forms)), m_ports(std::move(ports)) {}

    struct Listed {
        DeviceEntry entry;
        // Not owned: points to a form that m_forms keeps alive.
        DiscoveryForm* form;
    };

    // Every form's devices that the port list takes, in form order; tells the router which form
    // listed which device, so that a device left alone cannot be opened.
    std::vector<Listed> List() {
        std::vector<Listed> listed;
        std::map<std::string, DiscoveryForm*> formOfDevice;
        m_leftAlone.clear();
        for (const auto& form : m_forms) {
            for (auto& entry : form->ListDevices(DEVICE_INTERFACE_CLASS)) {
                if (m_ports && !m_ports->Takes(entry)) {
                    m_leftAlone.push_back(std::move(entry));
                    continue;
                }
                // Copies the path before the next line moves the entry away. If two forms list the
                // same path, the first one keeps it in the router's map.
                formOfDevice.try_emplace(entry.devicePath, form.get());
                listed.push_back({std::move(entry), form.get()});
            }
        }
        m_router.SetListing(std::move(formOfDevice));
        return listed;
    }

    LinkRouter& Router() { return m_router; }
    const std::optional<PortList>& Ports() const { return m_ports; }
    const std::vector<DeviceEntry>& LeftAlone() const { return m_leftAlone; }

private:
    // Declared before m_router, so destroyed after it: the form pointers handed to the router stay
    // valid for its whole life.
    std::vector<std::unique_ptr<DiscoveryForm>> m_forms;
    std::optional<PortList> m_ports;
    std::vector<DeviceEntry> m_leftAlone;
    LinkRouter m_router;
};

DeviceAccess::DeviceAccess(const DeviceAccessOptions& options, std::optional<PortList> ports)
    : m_impl(std::make_unique<Impl>(MakeDiscoveryForms(options), std::move(ports))),
      m_options(options) {}

DeviceAccess::DeviceAccess(std::vector<std::unique_ptr<DiscoveryForm>> forms,
                           std::optional<PortList> ports)
    : m_impl(std::make_unique<Impl>(std::move(forms), std::move(ports))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
DeviceAccess::~DeviceAccess() = default;

int DeviceAccess::FindDevices(Owner& owner, std::array<DeviceRecord, MAX_DEVICES>& records) {
    const auto listed = m_impl->List();
    const std::size_t asked = std::min<std::size_t>(listed.size(), MAX_DEVICES);
    int stored = 0;
    for (std::size_t member = 0; member < asked; ++member) {
        const auto& [entry, form] = listed[member];
        const ProbeResult probe = form->Probe(entry.devicePath);
        if (!probe) {
            owner.ErrorBox(NO_DEVICE_ROW, TEXT_CANNOT_OPEN_FILE, TITLE_FILE_ERROR);
            if (const std::string& advice = probe.error().advice; !advice.empty()) {
                owner.ErrorBox(NO_DEVICE_ROW, advice, TITLE_FILE_ERROR);
            }
            break;
        }
        records[stored++].devicePath = entry.devicePath;
    }
    return stored;
}

std::vector<DeviceEntry> DeviceAccess::ListDevices() {
    std::vector<DeviceEntry> entries;
    for (auto& listed : m_impl->List()) {
        entries.push_back(std::move(listed.entry));
    }
    return entries;
}

std::vector<DeviceEntry> DeviceAccess::LeftAlone() const {
    return m_impl->LeftAlone();
}

LinkBackend& DeviceAccess::Links() {
    return m_impl->Router();
}

const std::optional<PortList>& DeviceAccess::Ports() const {
    return m_impl->Ports();
}

}  // namespace kestrel
