// mkfifo and the matching clean-up.
#include "sim/device_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/constants.h"

namespace kestrel::sim {

namespace {

// A FIFO already there is taken as it is.
bool MakeFifo(const std::filesystem::path& path, std::string& failure) {
    if (::mkfifo(path.c_str(), 0660) == 0) {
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

// Only a FIFO: a pipe's name held by anything else was refused, and is not ours.
void RemoveFifo(const std::filesystem::path& path) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISFIFO(existing.st_mode)) {
        ::unlink(path.c_str());
    }
}

}  // namespace

std::optional<DeviceFolder> DeviceFolder::Create(const std::filesystem::path& path,
                                                 std::string& failure) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        failure = "cannot make the folder " + path.string() + ": " + error.message();
        return std::nullopt;
    }
    DeviceFolder folder(path);
    if (!MakeFifo(folder.HostToDevice(), failure) || !MakeFifo(folder.DeviceToHost(), failure)) {
        return std::nullopt;
    }
    return folder;
}

DeviceFolder::DeviceFolder(DeviceFolder&& other) noexcept
    : m_path(std::move(other.m_path)), m_present(other.m_present) {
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
    RemoveFifo(HostToDevice());
    RemoveFifo(DeviceToHost());
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

}  // namespace kestrel::sim
