// One simulated device's folder and its two FIFOs, removed again when it goes.
#pragma once

#include <filesystem>
#include <string>

#include "engine/expected.h"

namespace kestrel::sim {

class DeviceFolder {
public:
    // Creates the folder and its FIFOs "PIPE01" and "PIPE00" at staging, to be moved to path by
    // Publish once the device listens, so that a host never finds a device that cannot be opened
    // yet; staging must be on path's file system, outside the folder the host lists. A folder
    // already at path (left by a simulator that was killed) is taken over in place, FIFOs and all,
    // to be removed with the rest: the caller holds the device root's lock, so nothing else
    // serves it. The reason when one cannot be made (a pipe's name held by anything but a FIFO
    // included).
    static Expected<DeviceFolder, std::string> Create(const std::filesystem::path& path,
                                                      const std::filesystem::path& staging);

    DeviceFolder(DeviceFolder&& other) noexcept;
    DeviceFolder& operator=(DeviceFolder&&) = delete;
    DeviceFolder(const DeviceFolder&) = delete;
    DeviceFolder& operator=(const DeviceFolder&) = delete;
    ~DeviceFolder() { Remove(); }

    // Where the folder is now: its staging place until Publish.
    const std::filesystem::path& Path() const { return m_path; }
    // Moves the folder to where the host finds it; false when it cannot be moved.
    bool Publish();
    // The FIFO the host writes and the device reads.
    std::filesystem::path HostToDevice() const;
    // The FIFO the device writes and the host reads.
    std::filesystem::path DeviceToHost() const;
    // Removes the FIFOs and the folder (a folder that holds anything else stays); once only.
    void Remove();

private:
    DeviceFolder(std::filesystem::path path, std::filesystem::path published)
        : m_path(std::move(path)), m_published(std::move(published)) {}

    std::filesystem::path m_path;
    std::filesystem::path m_published;
    bool m_present = true;
};

}  // namespace kestrel::sim
