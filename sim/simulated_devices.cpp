// Lays out the device root as the file form lists it and starts one server per device.
#include "sim/simulated_devices.h"

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/constants.h"
#include "posix/unique_fd.h"
#include "sim/device_arrivals.h"
#include "sim/fifo_device_server.h"
#include "sim/received_files.h"

namespace kestrel::sim {

class SimulatedDevices::Impl final : private ArrivingDevices {
public:
    Impl(const std::string& deviceRoot, const SimulatorOptions& options, DeviceNotice notice)
        : m_root(deviceRoot),
          m_classFolder(m_root / DEVICE_INTERFACE_CLASS),
          m_options(options),
          m_notice(std::move(notice)) {
        if (!SIMULATED_COUNT_RANGE.Contains(options.count)) {
            m_started = "the count of devices must be " + RangeText(SIMULATED_COUNT_RANGE);
            return;
        }
        if (options.outDir) {
            m_started = MakeReceivedFolder(*options.outDir);
            if (!m_started) {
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
        m_started = m_arrivals.Start(m_options, *this, m_notice);
        if (!m_started) {
            Stop();
        }
    }
    ~Impl() { Stop(); }

    const Expected<void, std::string>& Started() const { return m_started; }
    std::vector<std::string> DevicePaths() const {
        const std::lock_guard lock(m_mutex);
        std::vector<std::string> paths;
        for (const auto& device : m_devices) {
            if (!device.server->Gone()) {
                paths.push_back(device.path);
            }
        }
        return paths;
    }

private:
    // Two simulators in one root would serve the same device folders: the second is refused.
    bool LockRoot() {
        std::error_code error;
        m_madeRoot = std::filesystem::create_directories(m_root, error);
        if (error) {
            m_started = "cannot make the device root " + m_root.string() + ": " + error.message();
            return false;
        }
        m_rootLock = UniqueFd(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!m_rootLock.IsOpen()) {
            m_started = "cannot open the device root " + m_root.string();
            return false;
        }
        if (::flock(m_rootLock.Get(), LOCK_EX | LOCK_NB) != 0) {
            m_started = "another simulator serves the device root " + m_root.string();
            m_madeRoot = false;
            return false;
        }
        return true;
    }

    struct Device {
        std::string path;
        std::unique_ptr<FifoDeviceServer> server;
    };

    // The device with the next name.
    Expected<ArrivedDevice, std::string> Arrive() override {
        const std::string name = "dev" + std::to_string(m_nextIndex++);
        // Made beside the class folder, so that the host never lists it half made.
        auto folder =
            DeviceFolder::Create(m_classFolder / name, m_root / ("." + name + ".arriving"));
        if (!folder) {
            return folder.error();
        }
        std::optional<std::filesystem::path> received;
        if (m_options.outDir) {
            received = std::filesystem::path(*m_options.outDir) / name;
        }
        Device device{(m_classFolder / name).string(), nullptr};
        device.server = std::make_unique<FifoDeviceServer>(std::move(*folder), m_options,
                                                           std::move(received), m_notice);
        if (!device.server->Listening()) {
            return "cannot listen on the FIFOs of " + device.path;
        }
        const std::lock_guard lock(m_mutex);
        m_devices.push_back(std::move(device));
        return ArrivedDevice{m_devices.back().path};
    }

    int Present() override {
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_devices, [](const Device& device) { return device.server->Gone(); });
        return static_cast<int>(m_devices.size());
    }

    // The servers remove their device folders; the folders above go when they are this
    // simulator's and nothing else is in them.
    void Stop() {
        m_arrivals.Stop();
        m_devices.clear();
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
    const SimulatorOptions m_options;
    const DeviceNotice m_notice;
    Expected<void, std::string> m_started;
    int m_nextIndex = 0;
    mutable std::mutex m_mutex;
    std::vector<Device> m_devices;
    // Last, so that it has stopped before what it uses goes.
    DeviceArrivals m_arrivals;
};

SimulatedDevices::SimulatedDevices(const std::string& deviceRoot, const SimulatorOptions& options,
                                   DeviceNotice notice)
    : m_impl(std::make_unique<Impl>(deviceRoot, options, std::move(notice))) {}

SimulatedDevices::~SimulatedDevices() = default;

const Expected<void, std::string>& SimulatedDevices::Started() const {
    return m_impl->Started();
}

std::vector<std::string> SimulatedDevices::DevicePaths() const {
    return m_impl->DevicePaths();
}

}  // namespace kestrel::sim
