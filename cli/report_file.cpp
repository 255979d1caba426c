// The report's destination: written straight into a stream, or a new file made beside the file
// it replaces and renamed over it at the end.
#include "cli/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <utility>

#include "engine/file_rules.h"
#include "engine/image_source.h"
#include "engine/listed_image.h"
#include "posix/output_queue.h"
#include "posix/replace_file.h"
#include "posix/write_all.h"
#include "report/json_text.h"
#include "run/ticks_and_limits.h"

namespace kestrel::cli {

namespace {

namespace fs = std::filesystem;

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int MAX_LINKS_FOLLOWED = 40;

bool IsRegularFile(int fd) {
    struct stat facts {};
    return ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
}

std::string CannotWrite(const std::string& path, std::string_view why) {
    std::string text = "cannot write the report to '" + path + "': ";
    text.append(why);
    return text;
}

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

std::string FolderCannotTakeFile(const std::string& filePath, int error) {
    return "the folder '" + FolderOf(filePath) + "' cannot take a new file (" +
           std::strerror(error) + ")";
}

// What a file made by the program would get: read and write for all, less the umask. It is read
// before any thread is started, so setting it back cannot race.
mode_t NewFileMode() {
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// Where the symbolic links at path lead, link after link: path itself when it is no link, and
// the last target when it is not there (the file to make). The error number when a link cannot
// be read or the links do not end.
Expected<std::string, int> FollowLinks(std::string path) {
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; ++followed) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::error_code readError;
        const fs::path target = fs::read_symlink(path, readError);
        if (readError) {
            return readError.value();
        }
        path = target.is_absolute() ? target.string()
                                    : (fs::path(path).parent_path() / target).string();
    }
    return ELOOP;
}

// The standard stream (output or error) whose file this is, as /dev/stdout names it; -1 when
// none. Such a file is written through the stream: replacing it would take the report away from
// where the stream goes, or its earlier text with it.
int StandardStreamOf(const struct stat& file) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(stream, &open) == 0 && open.st_dev == file.st_dev &&
            open.st_ino == file.st_ino) {
            return stream;
        }
    }
    return -1;
}

}  // namespace

Expected<ReportFile, std::string> ReportFile::Open(const std::string& path) {
    if (path == "-") {
        return ReportFile(path, UniqueFd(::dup(STDOUT_FILENO)), "", 0, std::nullopt);
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        return CannotWrite(path, std::strerror(errno));
    }
    if (exists && S_ISDIR(existing.st_mode)) {
        return CannotWrite(path, std::strerror(EISDIR));
    }
    const std::optional<FileId> target =
        exists ? std::optional(FileId{existing.st_dev, existing.st_ino}) : std::nullopt;
    if (const int stream = exists ? StandardStreamOf(existing) : -1; stream >= 0) {
        return ReportFile(path, UniqueFd(::dup(stream)), "", 0, target);
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A reader on the other side is the operator's business; without one, fail at once
        // instead of waiting for it.
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.IsOpen()) {
            return CannotWrite(path, std::strerror(errno));
        }
        ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        return ReportFile(path, std::move(fd), "", 0, target);
    }
    const Expected<std::string, int> destination = FollowLinks(path);
    if (!destination) {
        return CannotWrite(path, std::string("its symbolic links cannot be followed (") +
                                     std::strerror(destination.error()) + ")");
    }
    struct stat reached {};
    if (exists && (::stat(destination->c_str(), &reached) != 0 ||
                   reached.st_dev != existing.st_dev || reached.st_ino != existing.st_ino)) {
        return CannotWrite(path, "its links lead to no file that can be replaced");
    }
    // Asked now, so that a report that cannot be put in place is refused before any device is
    // touched; the file itself is made only when the report is written.
    if (::faccessat(AT_FDCWD, FolderOf(*destination).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return CannotWrite(path, FolderCannotTakeFile(*destination, errno));
    }
    const mode_t mode = exists ? existing.st_mode & 07777 : NewFileMode();
    return ReportFile(path, UniqueFd(), *destination, mode, target);
}

ReportFile::ReportFile(std::string path, UniqueFd fd, std::string destination, mode_t mode,
                       std::optional<FileId> target)
    : m_path(std::move(path)),
      m_fd(std::move(fd)),
      m_destination(std::move(destination)),
      m_mode(mode),
      m_target(target) {}

bool ReportFile::IsSameFileAs(const std::string& path) const {
    struct stat other {};
    return m_target && ::stat(path.c_str(), &other) == 0 && other.st_dev == m_target->device &&
           other.st_ino == m_target->inode;
}

Expected<void, std::string> ReportFile::WriteWhole(const nlohmann::ordered_json& json) {
    const std::string text = report::JsonText(json, 2) + "\n";
    if (!m_fd.IsOpen()) {
        return Replace(text);
    }
    if (!IsRegularFile(m_fd.Get())) {
        return WriteForReader(text);
    }
    if (!WriteAll(m_fd.Get(), text)) {
        return CannotWrite(m_path, std::strerror(errno));
    }
    return {};
}

Expected<void, std::string> ReportFile::WriteForReader(const std::string& text) {
    OutputQueue queue(m_fd.Get(), 1);
    queue.Offer(text);
    const bool drained = queue.Drain(run::REPORT_DRAIN_LIMIT);
    if (const std::optional<int> failure = queue.TakeFailure()) {
        return CannotWrite(m_path, std::strerror(*failure));
    }
    if (!drained) {
        return CannotWrite(m_path, "its reader did not read it in time");
    }
    return {};
}

Expected<void, std::string> ReportFile::Replace(const std::string& text) {
    ReplacementFile file(m_destination, ".partial-");
    if (!file.IsOpen()) {
        return CannotWrite(m_path, FolderCannotTakeFile(m_destination, errno));
    }
    ::fchmod(file.Get(), m_mode);
    if (file.Write(text) && file.Place()) {
        return {};
    }
    return CannotWrite(m_path, std::strerror(errno));
}

Expected<void, std::string> CheckReportClearOfInputs(const ReportFile& report,
                                                     const std::vector<std::string>& files) {
    return CheckOutputClearOfInputs(
        "the report '" + report.Path() + "'",
        [&report](const std::string& path) { return report.IsSameFileAs(path); }, "replace", files);
}

Expected<void, std::string> CheckOutputClearOfInputs(
    const std::string& output, const std::function<bool(const std::string&)>& isOutput,
    std::string_view verb, const std::vector<std::string>& files) {
    const std::string refusal = output + " is the same file as ";
    const std::string rule =
        ", which it would " + std::string(verb) + ": name another file for --json";
    for (const std::string& file : files) {
        if (isOutput(file)) {
            return refusal + "the image file '" + file + "'" + rule;
        }
        if (SlotFileKind(file) != FileKind::ChainList) {
            continue;
        }
        // Every list's images, also of a list that the image check did not reach.
        const auto list = ParseChainList(file, FileSystemImages());
        if (!list) {
            continue;
        }
        for (const std::string& name : list->names) {
            if (isOutput(FindListedImage(file, name).path)) {
                return refusal + "'" + name + "', named in chain list '" + file + "'" + rule;
            }
        }
    }
    return {};
}

}  // namespace kestrel::cli
