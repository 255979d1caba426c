// Lays out the device root as the file form lists it and starts one server per device.
#include "sim/simulated_devices.h"

#include <filesystem>
#include <system_error>

#include "engine/constants.h"
#include "sim/fifo_device_server.h"

namespace kestrel::sim {

class SimulatedDevices::Impl {
public:
    Impl(const std::string& deviceRoot, const SimulatorOptions& options)
        : m_root(deviceRoot), m_classFolder(m_root / DEVICE_INTERFACE_CLASS) {
        std::error_code error;
        m_madeRoot = !std::filesystem::exists(m_root, error);
        if (options.count < 1) {
            m_failure = "the count of devices must be 1 or more";
            return;
        }
        for (int device = 0; device < options.count && m_failure.empty(); ++device) {
            Start(device, options);
        }
        if (!m_failure.empty()) {
            Stop();
        }
    }
    ~Impl() { Stop(); }

    const std::string& Failure() const { return m_failure; }
    const std::vector<std::string>& DevicePaths() const { return m_devicePaths; }

private:
    void Start(int device, const SimulatorOptions& options) {
        const std::string name = "dev" + std::to_string(device);
        auto folder = DeviceFolder::Create(m_classFolder / name, m_failure);
        if (!folder) {
            return;
        }
        std::optional<std::filesystem::path> received;
        if (options.outDir) {
            received = std::filesystem::path(*options.outDir) / name;
        }
        m_devicePaths.push_back(folder->Path().string());
        m_servers.push_back(
            std::make_unique<FifoDeviceServer>(std::move(*folder), options, std::move(received)));
        if (!m_servers.back()->Listening()) {
            m_failure = "cannot listen on the FIFOs of " + m_devicePaths.back();
        }
    }

    // The servers remove their device folders; the folders above go when nothing else is in them.
    void Stop() {
        m_servers.clear();
        std::error_code ignored;
        std::filesystem::remove(m_classFolder, ignored);
        if (m_madeRoot) {
            std::filesystem::remove(m_root, ignored);
        }
    }

    std::filesystem::path m_root;
    std::filesystem::path m_classFolder;
    bool m_madeRoot = false;
    std::string m_failure;
    std::vector<std::string> m_devicePaths;
    std::vector<std::unique_ptr<FifoDeviceServer>> m_servers;
};

SimulatedDevices::SimulatedDevices(const std::string& deviceRoot, const SimulatorOptions& options)
    : m_impl(std::make_unique<Impl>(deviceRoot, options)) {}

SimulatedDevices::~SimulatedDevices() = default;

const std::string& SimulatedDevices::Failure() const {
    return m_impl->Failure();
}

std::vector<std::string> SimulatedDevices::DevicePaths() const {
    return m_impl->DevicePaths();
}

}  // namespace kestrel::sim
