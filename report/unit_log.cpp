// A FIFO is opened without waiting for a reader, which would hold the watch before it starts.
// Standard output is known by its file, not by its name: /dev/stdout is "-".
#include "report/unit_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/append_entry.h"
#include "report/json_text.h"

namespace kestrel::report {

namespace {

constexpr mode_t RECORDS_MODE = 0666;

std::string CannotOpen(const std::string& path, int error) {
    return "the unit records '" + path + "' cannot be opened: " +
           (error == ENXIO ? std::string("no program reads that FIFO") : std::strerror(error));
}

bool IsStandardOutputsFile(const struct stat& facts) {
    struct stat output {};
    return ::fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == facts.st_dev &&
           output.st_ino == facts.st_ino;
}

}  // namespace

Expected<UnitLog, std::string> UnitLog::Open(const std::string& path) {
    UniqueFd fd;
    struct stat facts {};
    const bool exists = path != "-" && ::stat(path.c_str(), &facts) == 0;
    const bool toStdout = path == "-" || (exists && IsStandardOutputsFile(facts));
    if (toStdout) {
        fd = UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    } else if (!exists || S_ISREG(facts.st_mode)) {
        fd = UniqueFd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, RECORDS_MODE));
    } else if (S_ISDIR(facts.st_mode)) {
        return "the unit records '" + path + "' cannot be written: it is a folder";
    } else {
        fd = UniqueFd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    if (!fd.IsOpen() || ::fstat(fd.Get(), &facts) != 0) {
        return CannotOpen(toStdout ? std::string("standard output") : path, errno);
    }
    const bool regularFile = S_ISREG(facts.st_mode);
    const bool made = !toStdout && !exists;
    return UnitLog(path, std::move(fd), toStdout, regularFile, made, facts.st_dev, facts.st_ino);
}

UnitLog::UnitLog(std::string path, UniqueFd fd, bool standardOutput, bool regularFile, bool made,
                 dev_t device, ino_t inode)
    : m_path(std::move(path)),
      m_fd(std::move(fd)),
      m_standardOutput(standardOutput),
      m_regularFile(regularFile),
      m_made(made),
      m_device(device),
      m_inode(inode) {
    if (!m_regularFile) {
        m_queue = std::make_unique<OutputQueue>(m_fd.Get(), MAX_WAITING_RECORDS);
    }
}

UnitLog::~UnitLog() {
    struct stat facts {};
    if (m_fd.IsOpen() && m_made && !m_written && ::fstat(m_fd.Get(), &facts) == 0 &&
        facts.st_size == 0 && IsSameFileAs(m_path)) {
        ::unlink(m_path.c_str());
    }
}

bool UnitLog::IsSameFileAs(const std::string& path) const {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && facts.st_dev == m_device && facts.st_ino == m_inode;
}

std::optional<std::string> UnitLog::Append(const nlohmann::ordered_json& record) {
    const std::string line = JsonText(record) + "\n";
    if (m_queue) {
        if (!m_queue->Offer(line)) {
            return "a unit record could not be written to '" + m_path +
                   "': " + std::to_string(MAX_WAITING_RECORDS) +
                   " records wait already for a reader that does not read";
        }
        // This record's, when the output took it at once, or an earlier one's.
        const std::optional<int> failure = m_queue->TakeFailure();
        return failure ? std::optional(NotWritten(*failure)) : std::nullopt;
    }
    const bool written =
        m_standardOutput ? WriteEntryInPlace(m_fd.Get(), line) : AppendEntry(m_fd.Get(), line);
    if (!written) {
        return NotWritten(errno);
    }
    m_written = true;
    return std::nullopt;
}

std::optional<std::string> UnitLog::Finish() {
    if (!m_queue) {
        return std::nullopt;
    }
    m_queue->Drain(RECORDS_DRAIN_LIMIT);
    if (const std::optional<int> failure = m_queue->TakeFailure()) {
        return NotWritten(*failure);
    }
    if (const std::size_t waiting = m_queue->Waiting(); waiting > 0) {
        return std::to_string(waiting) + " unit record" + (waiting == 1 ? "" : "s") +
               " could not be written to '" + m_path + "': its reader did not read in time";
    }
    return std::nullopt;
}

std::string UnitLog::NotWritten(int error) const {
    return "a unit record could not be written to '" + m_path + "': " + std::strerror(error);
}

}  // namespace kestrel::report
