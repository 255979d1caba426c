// Gadget folders, attribute files and the FunctionFS mount, made and removed in the order configfs
// requires.
#include "sim/configfs_gadget.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "posix/unique_fd.h"

namespace kestrel::sim {

namespace {

// Builds a USB gadget by making folders, attribute files and a link in configfs, then mounts its
// FunctionFS instance in a temporary folder. Create records each entry as soon as it is made, so
// the destructor can undo a half-built gadget as well as a whole one. Bind and Unbind then attach
// and detach it by writing the gadget's UDC attribute, with names such as those
// ListDeviceControllers returns.
const std::filesystem::path GADGETS = "/sys/kernel/config/usb_gadget";
const std::filesystem::path DEVICE_CONTROLLERS = "/sys/class/udc";
constexpr std::string_view US_ENGLISH = "0x409";
constexpr std::string_view MANUFACTURER = "Kestrel";
constexpr std::string_view PRODUCT = "Kestrel simulated device";
constexpr std::string_view CONFIGURATION = "c.1";
constexpr std::string_view MAX_POWER_MA = "100";

std::string Hex4(std::uint16_t value) {
    // Six characters and the closing zero fit: 0x12a becomes "0x012a".
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

bool WriteAttribute(const std::filesystem::path& file, std::string_view value) {
    // No O_CREAT: configfs provides the attribute files itself, so a missing one is a failure.
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        return false;
    }
    const std::string line = std::string(value) + "\n";
    // The value must go out in one write, as configfs takes each write as a complete value; a
    // short write counts as failure.
    return ::write(fd.Get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

std::string Reason(const std::string& what) {
    // Call it directly after the failed call, while errno still belongs to it.
    return what + ": " + std::strerror(errno);
}

// dummy_udc.2 before dummy_udc.10.
bool NumberingOrder(const std::string& a, const std::string& b) {
    // A shorter name has fewer digits, so 11 characters sort before 12 without parsing the number.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

Expected<std::unique_ptr<ConfigfsGadget>, std::string> ConfigfsGadget::Create(
    const GadgetIdentity& identity) {
    std::unique_ptr<ConfigfsGadget> gadget(new ConfigfsGadget());
    std::string failure;
    gadget->m_root = GADGETS / identity.name;
    std::error_code error;
    if (!std::filesystem::is_directory(GADGETS, error)) {
        return "no " + GADGETS.string() +
               ": mount configfs there and load libcomposite (needs root)";
    }
    const auto makeFolder = [&](const std::filesystem::path& folder) {
        if (::mkdir(folder.c_str(), 0755) != 0) {
            failure = Reason("cannot make " + folder.string());
            return false;
        }
        gadget->m_made.push_back(folder);
        return true;
    };
    const auto write = [&](const std::filesystem::path& file, std::string_view value) {
        if (!WriteAttribute(file, value)) {
            failure = Reason("cannot write " + file.string());
            return false;
        }
        return true;
    };
    const std::filesystem::path strings = gadget->m_root / "strings" / US_ENGLISH;
    const std::filesystem::path config = gadget->m_root / "configs" / CONFIGURATION;
    const std::filesystem::path function = gadget->m_root / "functions" / ("ffs." + identity.name);
    const std::filesystem::path link = config / function.filename();
    if (!makeFolder(gadget->m_root) ||
        !write(gadget->m_root / "idVendor", Hex4(identity.vendorId)) ||
        !write(gadget->m_root / "idProduct", Hex4(identity.productId)) || !makeFolder(strings) ||
        !write(strings / "serialnumber", identity.serialNumber) ||
        !write(strings / "manufacturer", MANUFACTURER) || !write(strings / "product", PRODUCT) ||
        !makeFolder(config) || !write(config / "MaxPower", MAX_POWER_MA) || !makeFolder(function)) {
        return failure;
    }
    if (::symlink(function.c_str(), link.c_str()) != 0) {
        return Reason("cannot put the function into " + config.string());
    }
    gadget->m_made.push_back(link);

    std::string mountTemplate =
        (std::filesystem::temp_directory_path() / ("kestrel-" + identity.name + "-XXXXXX"))
            .string();
    if (!::mkdtemp(mountTemplate.data())) {
        return Reason("cannot make a folder for FunctionFS");
    }
    gadget->m_mount = mountTemplate;
    if (::mount(identity.name.c_str(), gadget->m_mount.c_str(), "functionfs", 0, nullptr) != 0) {
        return Reason("cannot mount FunctionFS (is usb_f_fs loaded?)");
    }
    gadget->m_mounted = true;
    return gadget;
}

ConfigfsGadget::~ConfigfsGadget() {
    // Order matters: detach from the host, unmount, then remove the entries the mount depends on.
    Unbind();
    if (m_mounted) {
        ::umount(m_mount.c_str());
    }
    if (!m_mount.empty()) {
        ::rmdir(m_mount.c_str());
    }
    // configfs removes a folder's attribute files with it; links are unlinked, folders rmdir'ed.
    for (auto made = m_made.rbegin(); made != m_made.rend(); ++made) {
        // unlink fails on a folder, which then goes to rmdir, so one list can hold links and
        // folders.
        if (::unlink(made->c_str()) != 0) {
            ::rmdir(made->c_str());
        }
    }
}

bool ConfigfsGadget::Bind(const std::string& controller) {
    return WriteAttribute(m_root / "UDC", controller);
}

void ConfigfsGadget::Unbind() {
    // An empty list means this object did not make the gadget folder, and writing there could
    // unbind another's gadget.
    if (!m_made.empty()) {
        WriteAttribute(m_root / "UDC", "");
    }
}

std::vector<std::string> ListDeviceControllers() {
    std::vector<std::string> controllers;
    std::error_code error;
    // With the error argument, a missing folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(DEVICE_CONTROLLERS, error)) {
        controllers.push_back(entry.path().filename().string());
    }
    std::sort(controllers.begin(), controllers.end(), NumberingOrder);
    return controllers;
}

}  // namespace kestrel::sim
