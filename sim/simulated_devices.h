// N simulated devices in a device root, served in threads of their own until destroyed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/boot_loader.h"

namespace kestrel::sim {

// Each device is a thread and three descriptors; the host drives at most eight at a time, and a
// few more let a bench try what it does with them.
inline constexpr int MAX_SIMULATED_DEVICES = 32;

struct SimulatorOptions {
    int count = 1;
    // Keep what each device received under outDir/devK/ (files and log.jsonl).
    std::optional<std::string> outDir;
    // Scales the programming time, as the host's pace factor scales its pauses.
    double pace = 1.0;
    int programMs = DEFAULT_PROGRAM_MS;
    BootLoaderFaults faults;
};

// Creates deviceRoot/<interface class>/dev0 … devN-1 with their FIFOs and serves download after
// download on each; the destructor stops serving and removes the FIFOs and folders it made. A
// device root that another simulator serves is refused (the root is locked while served).
class SimulatedDevices {
public:
    SimulatedDevices(const std::string& deviceRoot, const SimulatorOptions& options);
    ~SimulatedDevices();
    SimulatedDevices(const SimulatedDevices&) = delete;
    SimulatedDevices& operator=(const SimulatedDevices&) = delete;

    // Empty when every device is served; otherwise why not (and then none is).
    const std::string& Failure() const;
    // devicePath of each device, dev0 first.
    std::vector<std::string> DevicePaths() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kestrel::sim
