// Lists the device folders under the interface class's folder and probes one by opening it.
#include "device/file_form.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "engine/constants.h"
#include "engine/language.h"
#include "posix/unique_fd.h"

namespace kestrel {

namespace {

// Finds the folders that count as devices of one interface class and explains refused access.
// ListDevices gathers candidates in a map keyed by folder identity, keeps one FolderEntry for
// each, then sorts the surviving names and turns them into paths. Probe and DeviceRootProblem test
// access by really opening a folder, and share PermissionDenied for the wording.
struct FolderEntry {
    std::string name;
    bool isLink = false;
};

constexpr BenchText PERMISSION_DENIED = {"{}에 대한 권한이 없습니다: 이 사용자는 열 수 없습니다.",
                                         "Permission denied on {}: this user may not open it."};
constexpr BenchText ROOT_MISSING = {"장치 루트 {}이(가) 없습니다.",
                                    "The device root {} does not exist."};
constexpr BenchText ROOT_UNREADABLE = {"장치 루트 {}을(를) 읽을 수 없습니다: {}",
                                       "The device root {} cannot be read: {}"};
constexpr BenchText ROOT_NOT_FOLDER = {"장치 루트 {}은(는) 폴더가 아닙니다.",
                                       "The device root {} is not a folder."};

std::string PermissionDenied(const std::string& path) {
    return Filled(PERMISSION_DENIED, {path});
}

}  // namespace

std::vector<DeviceEntry> FileForm::ListDevices(std::string_view interfaceClass) {
    const std::filesystem::path classFolder =
        std::filesystem::path(m_deviceRoot) / std::string(interfaceClass);
    // One entry per folder, by its identity, so that a device reached twice is listed once.
    std::map<std::pair<dev_t, ino_t>, FolderEntry> folders;
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing; an error ends
    // the loop with what was found so far.
    for (std::filesystem::directory_iterator entries(classFolder, error), end;
         !error && entries != end; entries.increment(error)) {
        struct stat target {};
        struct stat pipe {};
        const auto outputPipe = entries->path() / std::string(PIPE_OUT_NAME);
        // stat() follows a link, so a linked folder gets its target's identity; lstat() does not,
        // so the pipe's entry counts even as a dangling link.
        if (::stat(entries->path().c_str(), &target) != 0 || !S_ISDIR(target.st_mode) ||
            ::lstat(outputPipe.c_str(), &pipe) != 0) {
            continue;
        }
        std::error_code linkError;
        FolderEntry entry{entries->path().filename().string(), entries->is_symlink(linkError)};
        // Passed as an lvalue, entry is copied and stays whole for the comparison below.
        auto [place, added] = folders.try_emplace({target.st_dev, target.st_ino}, entry);
        // A real folder beats a link, and among equals the smaller name wins, whatever order the
        // directory is read in: folder "dev1" replaces a link "a" to it.
        const bool better =
            (place->second.isLink && !entry.isLink) ||
            (place->second.isLink == entry.isLink && entry.name < place->second.name);
        if (!added && better) {
            place->second = std::move(entry);
        }
    }
    std::vector<std::string> names;
    for (const auto& [identity, entry] : folders) {
        names.push_back(entry.name);
    }
    // The map is ordered by device and inode number, so the names still need sorting.
    std::sort(names.begin(), names.end());
    std::vector<DeviceEntry> devices;
    for (const auto& name : names) {
        devices.push_back({"file", (classFolder / name).string(), "", ""});
    }
    return devices;
}

ProbeResult FileForm::Probe(const std::string& devicePath) {
    const UniqueFd folder(::open(devicePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen()) {
        return {};
    }
    return ProbeFailure{errno == EACCES || errno == EPERM ? PermissionDenied(devicePath) : ""};
}

Expected<void, std::string> CheckDeviceRoot(const std::string& deviceRoot) {
    struct stat status {};
    if (::stat(deviceRoot.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return Filled(ROOT_MISSING, {deviceRoot});
        }
        if (errno == EACCES || errno == EPERM) {
            return PermissionDenied(deviceRoot);
        }
        return Filled(ROOT_UNREADABLE, {deviceRoot, std::strerror(errno)});
    }
    if (!S_ISDIR(status.st_mode)) {
        return Filled(ROOT_NOT_FOLDER, {deviceRoot});
    }
    const std::string classFolder = deviceRoot + "/" + std::string(DEVICE_INTERFACE_CLASS);
    const UniqueFd folder(::open(classFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen() && (errno == EACCES || errno == EPERM)) {
        return PermissionDenied(classFolder);
    }
    return {};
}

}  // namespace kestrel
