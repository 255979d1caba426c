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

// A FIFO already there is taken as it is. Why not when it cannot be made.
Expected<void, std::string> MakeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0660) == 0) {
        return {};
    }
    const int error = errno;
    struct stat existing {};
    if (error == EEXIST && ::lstat(path.c_str(), &existing) == 0 && S_ISFIFO(existing.st_mode)) {
        return {};
    }
    return "cannot make the FIFO " + path.string() + ": " +
           (error == EEXIST ? std::string("something else has that name") : std::strerror(error));
}

// Only a FIFO: a pipe's name held by anything else was refused, and is not ours.
void RemoveFifo(const std::filesystem::path& path) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISFIFO(existing.st_mode)) {
        ::unlink(path.c_str());
    }
}

}  // namespace

Expected<DeviceFolder, std::string> DeviceFolder::Create(const std::filesystem::path& path,
                                                         const std::filesystem::path& staging) {
    std::error_code error;
    const std::filesystem::path& madeAt = std::filesystem::exists(path, error) ? path : staging;
    std::filesystem::create_directories(madeAt, error);
    if (error) {
        return "cannot make the folder " + madeAt.string() + ": " + error.message();
    }
    DeviceFolder folder(madeAt, path);
    for (const auto& fifo : {folder.HostToDevice(), folder.DeviceToHost()}) {
        if (const auto made = MakeFifo(fifo); !made) {
            return made.error();
        }
    }
    return folder;
}

DeviceFolder::DeviceFolder(DeviceFolder&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_published(std::move(other.m_published)),
      m_present(other.m_present) {
    other.m_present = false;
}

bool DeviceFolder::Publish() {
    if (m_path == m_published) {
        return true;
    }
    if (::rename(m_path.c_str(), m_published.c_str()) != 0) {
        return false;
    }
    m_path = m_published;
    return true;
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
