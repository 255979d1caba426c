// One USB gadget made through configfs, with one FunctionFS function mounted for its program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/expected.h"

namespace kestrel::sim {

struct GadgetIdentity {
    std::string name;  // of the gadget's configfs folder and of its FunctionFS instance
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serialNumber;
};

// Made under /sys/kernel/config/usb_gadget (configfs mounted, libcomposite loaded, root). The
// destructor unbinds the gadget, unmounts the function and removes every configfs entry it made,
// so the files of the mount must be closed by then.
class ConfigfsGadget {
public:
    // The gadget, or why it cannot be made; nothing is left behind then.
    static Expected<std::unique_ptr<ConfigfsGadget>, std::string> Create(
        const GadgetIdentity& identity);
    ~ConfigfsGadget();
    ConfigfsGadget(const ConfigfsGadget&) = delete;
    ConfigfsGadget& operator=(const ConfigfsGadget&) = delete;

    // Where the function's ep0 and, once its descriptors are written, ep1, ep2 … are.
    const std::filesystem::path& FunctionFs() const { return m_mount; }
    // Attaches the gadget to a device controller: a host on its bus sees the device appear.
    bool Bind(const std::string& controller);
    // A real unplug as the host sees it. Safe to call when not bound.
    void Unbind();

private:
    ConfigfsGadget() = default;

    std::filesystem::path m_root;
    std::filesystem::path m_mount;
    // Every entry made, in order; removed in reverse.
    std::vector<std::filesystem::path> m_made;
    bool m_mounted = false;
};

// The device controllers of this machine (/sys/class/udc), in their numbering order.
std::vector<std::string> ListDeviceControllers();

}  // namespace kestrel::sim
