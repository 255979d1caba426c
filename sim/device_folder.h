// One simulated device's folder and its two FIFOs, removed again when it goes.
#pragma once

#include <filesystem>
#include <string>

#include "engine/expected.h"

namespace kestrel::sim {

class DeviceFolder {
public:
    // Creates the folder and its FIFOs "PIPE01" and "PIPE00"; a folder or FIFO already there (left
    // by a simulator that was killed) is taken over, to be removed with the rest: the caller holds
    // the device root's lock, so nothing else serves it. The reason when one cannot be made (a
    // pipe's name held by anything but a FIFO included).
    static Expected<DeviceFolder, std::string> Create(const std::filesystem::path& path);

    DeviceFolder(DeviceFolder&& other) noexcept;
    DeviceFolder& operator=(DeviceFolder&&) = delete;
    DeviceFolder(const DeviceFolder&) = delete;
    DeviceFolder& operator=(const DeviceFolder&) = delete;
    ~DeviceFolder() { Remove(); }

    const std::filesystem::path& Path() const { return m_path; }
    // The FIFO the host writes and the device reads.
    std::filesystem::path HostToDevice() const;
    // The FIFO the device writes and the host reads.
    std::filesystem::path DeviceToHost() const;
    // Removes the FIFOs and the folder (a folder that holds anything else stays); once only.
    void Remove();

private:
    explicit DeviceFolder(std::filesystem::path path) : m_path(std::move(path)) {}

    std::filesystem::path m_path;
    bool m_present = true;
};

}  // namespace kestrel::sim
