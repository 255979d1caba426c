// mkfifo and the matching clean-up.
#include "sim/device_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/constants.h"

namespace kestrel::sim {

namespace {

// made: whether this call made it (false for a FIFO that was there already).
bool MakeFifo(const std::filesystem::path& path, bool& made, std::string& failure) {
    made = ::mkfifo(path.c_str(), 0660) == 0;
    if (made) {
        return true;
    }
    const int error = errno;
    struct stat existing {};
    if (error == EEXIST && ::lstat(path.c_str(), &existing) == 0 && S_ISFIFO(existing.st_mode)) {
        return true;
    }
    failure =
        "cannot make the FIFO " + path.string() + ": " +
        (error == EEXIST ? std::string("something else has that name") : std::strerror(error));
    return false;
}

}  // namespace

std::optional<DeviceFolder> DeviceFolder::Create(const std::filesystem::path& path,
                                                 std::string& failure) {
    std::error_code error;
    const bool madeFolder = std::filesystem::create_directories(path, error);
    if (error) {
        failure = "cannot make the folder " + path.string() + ": " + error.message();
        return std::nullopt;
    }
    DeviceFolder folder(path);
    folder.m_madeFolder = madeFolder;
    if (!MakeFifo(folder.HostToDevice(), folder.m_madeHostToDevice, failure) ||
        !MakeFifo(folder.DeviceToHost(), folder.m_madeDeviceToHost, failure)) {
        return std::nullopt;
    }
    return folder;
}

DeviceFolder::DeviceFolder(DeviceFolder&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_present(other.m_present),
      m_madeFolder(other.m_madeFolder),
      m_madeHostToDevice(other.m_madeHostToDevice),
      m_madeDeviceToHost(other.m_madeDeviceToHost) {
    other.m_present = false;
}

std::filesystem::path DeviceFolder::HostToDevice() const {
    return m_path / PIPE_OUT_NAME;
}

std::filesystem::path DeviceFolder::DeviceToHost() const {
    return m_path / PIPE_IN_NAME;
}

void DeviceFolder::Remove() {
    if (!m_present) {
        return;
    }
    m_present = false;
    std::error_code ignored;
    if (m_madeHostToDevice) {
        std::filesystem::remove(HostToDevice(), ignored);
    }
    if (m_madeDeviceToHost) {
        std::filesystem::remove(DeviceToHost(), ignored);
    }
    if (m_madeFolder) {
        std::filesystem::remove(m_path, ignored);
    }
}

}  // namespace kestrel::sim
