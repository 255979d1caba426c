// A private file is looked at before it is opened, so that a device in its place is never opened
// at all (opening some has effects), and again once open, in case the name changed meanwhile.
#include "report/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/messages.h"

namespace kestrel {

namespace {

constexpr mode_t FOLDER_MODE = 0700;
constexpr mode_t FILE_MODE = 0600;

PrivateFileRefusal SystemRefusal(const BenchText& what, const std::string& path) {
    const int error = errno;
    return {error, Filled(what, {path, std::strerror(error)})};
}

PrivateFileRefusal NotRegular(const std::string& path) {
    return {0, Filled(TEXT_NOT_REGULAR, {path})};
}

}  // namespace

Expected<void, PrivateFileRefusal> MakePrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path made;
    for (const auto& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), FOLDER_MODE) != 0 && errno != EEXIST) {
            return SystemRefusal(TEXT_CANNOT_MAKE, made.string());
        }
    }
    return {};
}

Expected<void, PrivateFileRefusal> CheckPrivateFile(const std::string& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return SystemRefusal(TEXT_CANNOT_LOOK_AT, path);
    }
    if (!S_ISREG(named.st_mode)) {
        return NotRegular(path);
    }
    return {};
}

Expected<UniqueFd, PrivateFileRefusal> OpenPrivateFile(const std::string& path, int flags) {
    if (const auto checked = CheckPrivateFile(path); !checked) {
        return checked.error();
    }
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, FILE_MODE));
    if (!fd.IsOpen()) {
        return SystemRefusal(TEXT_CANNOT_OPEN_PATH, path);
    }
    struct stat facts {};
    if (::fstat(fd.Get(), &facts) != 0) {
        return SystemRefusal(TEXT_CANNOT_OPEN_PATH, path);
    }
    if (!S_ISREG(facts.st_mode)) {
        return NotRegular(path);
    }
    return fd;
}

}  // namespace kestrel
