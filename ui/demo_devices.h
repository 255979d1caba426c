// The demo's devices and sample images: simulated devices in a private device root, and a file of
// every kind for the slots beside them, that live as long as this does.
#pragma once

#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "engine/expected.h"
#include "sim/simulated_devices.h"

namespace kestrel {

class DemoDevices {
public:
    // count devices that program at the pace given; nakGroup makes them answer "NAK" to it. With
    // arriveEvery, they come one at a time, that many seconds apart, and leave after their
    // download, as on a line.
    DemoDevices(int count, double pace, std::optional<int> nakGroup,
                std::optional<double> arriveEvery = std::nullopt);

    const std::string& DeviceRoot() const { return m_deviceRoot; }
    // The sample plain image, package and chain list, in the order of the slots they go in.
    const std::vector<std::string>& SamplePaths() const { return m_samplePaths; }
    // Done when the samples are written and the devices served; otherwise why not.
    Expected<void, std::string> Started() const;

private:
    QTemporaryDir m_folder;
    std::string m_deviceRoot;
    std::vector<std::string> m_samplePaths;
    std::string m_samplesFailure;
    std::optional<sim::SimulatedDevices> m_devices;
};

}  // namespace kestrel
