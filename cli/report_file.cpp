// The report's destination: a new file beside the target, renamed over it at the end.
#include "cli/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/file_rules.h"
#include "engine/image_source.h"
#include "engine/listed_image.h"
#include "posix/write_all.h"

namespace kestrel::cli {

namespace {

std::string CannotWrite(const std::string& path, int error) {
    return "cannot write the report to '" + path + "': " + std::strerror(error);
}

// What a file made by the program would get: read and write for all, less the umask. It is read
// before any thread is started, so setting it back cannot race.
mode_t NewFileMode() {
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::optional<ReportFile> ReportFile::Open(const std::string& path, std::string& failure) {
    if (path == "-") {
        return ReportFile(path, UniqueFd(::dup(STDOUT_FILENO)), "", std::nullopt);
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        failure = CannotWrite(path, EISDIR);
        return std::nullopt;
    }
    const std::optional<FileId> target =
        exists ? std::optional(FileId{existing.st_dev, existing.st_ino}) : std::nullopt;
    if (exists && !S_ISREG(existing.st_mode)) {
        // A reader on the other side is the operator's business; without one, fail at once
        // instead of waiting for it.
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.IsOpen()) {
            failure = CannotWrite(path, errno);
            return std::nullopt;
        }
        ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        return ReportFile(path, std::move(fd), "", target);
    }
    std::string tempPath = path + ".partial-XXXXXX";
    UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!fd.IsOpen()) {
        failure = CannotWrite(path, errno);
        return std::nullopt;
    }
    ::fchmod(fd.Get(), exists ? (existing.st_mode & 07777) : NewFileMode());
    return ReportFile(path, std::move(fd), std::move(tempPath), target);
}

ReportFile::ReportFile(std::string path, UniqueFd fd, std::string tempPath,
                       std::optional<FileId> target)
    : m_path(std::move(path)),
      m_fd(std::move(fd)),
      m_tempPath(std::move(tempPath)),
      m_target(target) {}

ReportFile::ReportFile(ReportFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_fd(std::move(other.m_fd)),
      m_tempPath(std::exchange(other.m_tempPath, std::string())),
      m_target(other.m_target) {}

ReportFile& ReportFile::operator=(ReportFile&& other) noexcept {
    if (this != &other) {
        RemoveTemp();
        m_path = std::move(other.m_path);
        m_fd = std::move(other.m_fd);
        m_tempPath = std::exchange(other.m_tempPath, std::string());
        m_target = other.m_target;
    }
    return *this;
}

ReportFile::~ReportFile() {
    RemoveTemp();
}

void ReportFile::RemoveTemp() {
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

bool ReportFile::IsSameFileAs(const std::string& path) const {
    struct stat other {};
    return m_target && ::stat(path.c_str(), &other) == 0 && other.st_dev == m_target->device &&
           other.st_ino == m_target->inode;
}

bool ReportFile::Write(const nlohmann::ordered_json& json) {
    // File names are bytes, not always UTF-8: such bytes become U+FFFD instead of failing.
    const std::string text =
        json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const bool written = WriteAll(m_fd.Get(), text);
    if (m_tempPath.empty()) {
        return written;
    }
    const bool inPlace =
        written && ::fsync(m_fd.Get()) == 0 && ::rename(m_tempPath.c_str(), m_path.c_str()) == 0;
    if (inPlace) {
        m_tempPath.clear();
    }
    return inPlace;
}

std::optional<std::string> ReportInputCollision(const ReportFile& report,
                                                const std::vector<std::string>& files) {
    const std::string refusal = "the report '" + report.Path() + "' is the same file as ";
    const std::string rule = ", which it would replace: name another file for --json";
    for (const std::string& file : files) {
        if (report.IsSameFileAs(file)) {
            return refusal + "the image file '" + file + "'" + rule;
        }
        if (SlotFileKind(file) != FileKind::CHAIN_LIST) {
            continue;
        }
        // Every list's images, also of a list that the image check did not reach.
        for (const std::string& name : ParseChainList(file, FileSystemImages()).names) {
            if (report.IsSameFileAs(FindListedImage(file, name).path)) {
                return refusal + "'" + name + "', named in chain list '" + file + "'" + rule;
            }
        }
    }
    return std::nullopt;
}

}  // namespace kestrel::cli
