// A FIFO is opened without waiting for a reader, which would hold the watch before it starts.
#include "report/unit_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/append_entry.h"
#include "posix/write_all.h"
#include "report/json_text.h"

namespace kestrel::report {

namespace {

constexpr mode_t RECORDS_MODE = 0666;

std::string CannotOpen(const std::string& path, int error) {
    return "the unit records '" + path + "' cannot be opened: " +
           (error == ENXIO ? std::string("no program reads that FIFO") : std::strerror(error));
}

}  // namespace

Expected<UnitLog, std::string> UnitLog::Open(const std::string& path) {
    UniqueFd fd;
    struct stat facts {};
    const bool toStdout = path == "-";
    if (toStdout) {
        fd = UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    } else if (::stat(path.c_str(), &facts) != 0 || S_ISREG(facts.st_mode)) {
        fd = UniqueFd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, RECORDS_MODE));
    } else if (S_ISDIR(facts.st_mode)) {
        return "the unit records '" + path + "' cannot be written: it is a folder";
    } else {
        fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (fd.IsOpen()) {
            ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (!fd.IsOpen() || ::fstat(fd.Get(), &facts) != 0) {
        return CannotOpen(toStdout ? std::string("standard output") : path, errno);
    }
    const bool regularFile = !toStdout && S_ISREG(facts.st_mode);
    return UnitLog(path, std::move(fd), regularFile, facts.st_dev, facts.st_ino);
}

bool UnitLog::IsSameFileAs(const std::string& path) const {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && facts.st_dev == m_device && facts.st_ino == m_inode;
}

std::optional<std::string> UnitLog::Append(const nlohmann::ordered_json& record) {
    const std::string line = JsonText(record) + "\n";
    const bool written = m_regularFile ? AppendEntry(m_fd.Get(), line) : WriteAll(m_fd.Get(), line);
    if (written) {
        // Standard output may be a file too; elsewhere there is no disk to reach.
        if (!m_regularFile) {
            ::fdatasync(m_fd.Get());
        }
        return std::nullopt;
    }
    return "a unit record could not be written to '" + m_path + "': " + std::strerror(errno);
}

}  // namespace kestrel::report
