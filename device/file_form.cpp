// Lists the device folders under the interface class's folder and probes one by opening it.
#include "device/file_form.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "posix/unique_fd.h"

namespace kestrel {

std::vector<DeviceEntry> FileForm::ListDevices(std::string_view interfaceClass) {
    const std::filesystem::path classFolder =
        std::filesystem::path(m_deviceRoot) / std::string(interfaceClass);
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(classFolder, error), end;
         !error && entries != end; entries.increment(error)) {
        names.push_back(entries->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<DeviceEntry> devices;
    for (const auto& name : names) {
        devices.push_back({"file", (classFolder / name).string(), ""});
    }
    return devices;
}

ProbeResult FileForm::Probe(const std::string& devicePath) {
    const UniqueFd folder(::open(devicePath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return {folder.IsOpen(), ""};
}

}  // namespace kestrel
