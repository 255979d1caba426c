// The temporary file is in the same folder, as rename only replaces within one file system.
#include "publish/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "posix/unique_fd.h"
#include "posix/write_all.h"

namespace kestrel::publish {

std::optional<std::string> ReplaceFileWhole(const std::string& path, std::string_view text,
                                            mode_t mode) {
    // mkostemp overwrites the six X in place, so tempPath then holds the real name that rename and
    // unlink need.
    std::string tempPath = path + ".partial-XXXXXX";
    const UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!fd.IsOpen()) {
        return "cannot write " + path + ": " + std::strerror(errno);
    }
    // The order matters: the text is on the disk before the rename, so a crash cannot leave path
    // naming a file without its content.
    const bool replaced = ::fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), text) &&
                          ::fdatasync(fd.Get()) == 0 &&
                          ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (replaced) {
        return std::nullopt;
    }
    // Built before unlink, which may change errno.
    std::string failure = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(tempPath.c_str());
    return failure;
}

}  // namespace kestrel::publish
