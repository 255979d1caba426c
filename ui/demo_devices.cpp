// A temporary folder as device root, served by the simulator until the demo ends.
#include "demo_devices.h"

#include <QDir>

namespace kestrel {

DemoDevices::DemoDevices(int count, double pace, std::optional<int> nakGroup,
                         std::optional<double> arriveEvery)
    : m_folder(QDir::tempPath() + QStringLiteral("/kestrel-demo-XXXXXX")),
      m_deviceRoot(m_folder.path().toStdString()) {
    if (!m_folder.isValid()) {
        return;
    }
    sim::SimulatorOptions options;
    options.count = count;
    options.pace = pace;
    options.faults.nakGroup = nakGroup;
    if (arriveEvery) {
        options.arriveEvery = std::chrono::duration<double>(*arriveEvery);
        options.leaveAfterDownload = true;
    }
    m_devices.emplace(m_deviceRoot, options);
}

std::string DemoDevices::Failure() const {
    if (!m_folder.isValid()) {
        return "cannot make a temporary folder: " + m_folder.errorString().toStdString();
    }
    return m_devices->Failure();
}

}  // namespace kestrel
