// N simulated devices in a device root, served in threads of their own until destroyed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/expected.h"
#include "engine/number_range.h"
#include "sim/boot_loader.h"

namespace kestrel::sim {

// Each device is a thread and three descriptors; the host drives at most eight at a time, and a
// few more let a bench try what it does with them.
inline constexpr NumberRange SIMULATED_COUNT_RANGE{1, 32};
// At most a day: a longer pace between arrivals is no line.
inline constexpr NumberRange ARRIVAL_SECONDS_RANGE{0, 86400, false};

struct SimulatorOptions {
    // How many devices are there at once.
    int count = 1;
    // One device arrives at start and one more every interval until count are there, instead of
    // all at start; a device that has gone is replaced at a later tick.
    std::optional<std::chrono::duration<double>> arriveEvery;
    // A device leaves (its folder goes, its gadget is unbound) once its download has ended: the
    // reply to its last file group is sent, or the host went after at least one byte of it.
    bool leaveAfterDownload = false;
    // Keep what each device received under outDir/devK/ (files and log.jsonl).
    std::optional<std::string> outDir;
    // Scales the programming time, as the host's pace factor scales its pauses.
    double pace = 1.0;
    int programMs = DEFAULT_PROGRAM_MS;
    BootLoaderFaults faults;
};

// What happened to the devices after the start ("arrived PATH", "left PATH", or why a device
// could not arrive); called from the simulator's own thread.
using DeviceNotice = std::function<void(const std::string&)>;

// Creates deviceRoot/<interface class>/dev0 … devN-1 with their FIFOs and serves download after
// download on each; the destructor stops serving and removes the FIFOs and folders it made. A
// device root that another simulator serves is refused (the root is locked while served). Device
// names are never used twice in one simulator's life, so a device that arrives is a new unit.
class SimulatedDevices {
public:
    SimulatedDevices(const std::string& deviceRoot, const SimulatorOptions& options,
                     DeviceNotice notice = {});
    ~SimulatedDevices();
    SimulatedDevices(const SimulatedDevices&) = delete;
    SimulatedDevices& operator=(const SimulatedDevices&) = delete;

    // Done when every device is served; otherwise why not (and then none is).
    const Expected<void, std::string>& Started() const;
    // devicePath of each device present, the first arrived first.
    std::vector<std::string> DevicePaths() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kestrel::sim
