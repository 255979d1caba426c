// Lays out the device root as the file form lists it and starts one server per device.
#include "sim/simulated_devices.h"

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>
#include <system_error>

#include "engine/constants.h"
#include "posix/unique_fd.h"
#include "sim/fifo_device_server.h"
#include "sim/received_files.h"

namespace kestrel::sim {

class SimulatedDevices::Impl {
public:
    Impl(const std::string& deviceRoot, const SimulatorOptions& options)
        : m_root(deviceRoot), m_classFolder(m_root / DEVICE_INTERFACE_CLASS) {
        if (options.count < 1 || options.count > MAX_SIMULATED_DEVICES) {
            m_failure =
                "the count of devices must be 1 to " + std::to_string(MAX_SIMULATED_DEVICES);
            return;
        }
        if (options.outDir) {
            m_failure = MakeReceivedFolder(*options.outDir);
            if (!m_failure.empty()) {
                return;
            }
        }
        if (!LockRoot()) {
            return;
        }
        // Whoever holds the root's lock owns the class folder, also one a killed simulator left.
        std::error_code error;
        std::filesystem::create_directory(m_classFolder, error);
        m_ownsClassFolder = !error;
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
    // Two simulators in one root would serve the same device folders: the second is refused.
    bool LockRoot() {
        std::error_code error;
        m_madeRoot = std::filesystem::create_directories(m_root, error);
        if (error) {
            m_failure = "cannot make the device root " + m_root.string() + ": " + error.message();
            return false;
        }
        m_rootLock = UniqueFd(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!m_rootLock.IsOpen()) {
            m_failure = "cannot open the device root " + m_root.string();
            return false;
        }
        if (::flock(m_rootLock.Get(), LOCK_EX | LOCK_NB) != 0) {
            m_failure = "another simulator serves the device root " + m_root.string();
            m_madeRoot = false;
            return false;
        }
        return true;
    }

    void Start(int device, const SimulatorOptions& options) {
        const std::string name = "dev" + std::to_string(device);
        auto folder = DeviceFolder::Create(m_classFolder / name);
        if (!folder) {
            m_failure = folder.error();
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

    // The servers remove their device folders; the folders above go when they are this
    // simulator's and nothing else is in them.
    void Stop() {
        m_servers.clear();
        std::error_code ignored;
        if (m_ownsClassFolder) {
            std::filesystem::remove(m_classFolder, ignored);
        }
        if (m_madeRoot) {
            std::filesystem::remove(m_root, ignored);
        }
    }

    std::filesystem::path m_root;
    std::filesystem::path m_classFolder;
    // Held while the devices are served; released last.
    UniqueFd m_rootLock;
    bool m_madeRoot = false;
    bool m_ownsClassFolder = false;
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
