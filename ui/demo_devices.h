// The demo's devices: simulated devices in a private device root that lives as long as this does.
#pragma once

#include <QTemporaryDir>
#include <optional>
#include <string>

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
    // Empty when the devices are served; otherwise why they are not.
    std::string Failure() const;

private:
    QTemporaryDir m_folder;
    std::string m_deviceRoot;
    std::optional<sim::SimulatedDevices> m_devices;
};

}  // namespace kestrel
