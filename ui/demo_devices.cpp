// A temporary folder as device root, served by the simulator until the demo ends, with the samples
// in a folder of its own beside the devices'.
#include "demo_devices.h"

#include <QDir>

#include "sim/sample_images.h"

namespace kestrel {

DemoDevices::DemoDevices(int count, double pace, std::optional<int> nakGroup,
                         std::optional<double> arriveEvery)
    : m_folder(QDir::tempPath() + QStringLiteral("/kestrel-demo-XXXXXX")),
      m_deviceRoot(m_folder.path().toStdString()) {
    if (!m_folder.isValid()) {
        return;
    }
    auto samples =
        sim::MakeSampleImages(m_folder.filePath(QStringLiteral("samples")).toStdString());
    if (!samples) {
        m_samplesFailure = samples.error();
        return;
    }
    m_samplePaths = std::move(*samples);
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

Expected<void, std::string> DemoDevices::Started() const {
    if (!m_folder.isValid()) {
        return "cannot make a temporary folder: " + m_folder.errorString().toStdString();
    }
    if (!m_samplesFailure.empty()) {
        return "cannot write the sample images: " + m_samplesFailure;
    }
    return m_devices->Started();
}

}  // namespace kestrel
