// Where the report goes: never into an input, and never half a report in place of a whole one.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include <vector>

#include "posix/unique_fd.h"

namespace kestrel::cli {

// Opened before any device is touched, so that a path that cannot be written is a usage error and
// not a lost report. A regular file (or a path not there yet) is written into a new file beside it
// and renamed into place once the report is whole; a pipe or a device ("-", /dev/stdout, a FIFO)
// is written straight into.
class ReportFile {
public:
    // "-" is standard output. nullopt, with the reason in failure, when it cannot be opened.
    static std::optional<ReportFile> Open(const std::string& path, std::string& failure);
    ReportFile(ReportFile&& other) noexcept;
    ReportFile& operator=(ReportFile&& other) noexcept;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    // A report never written leaves no file of its own behind.
    ~ReportFile();

    // True when path names the file the report would replace, however it is reached (another
    // spelling, a link): same device and inode.
    bool IsSameFileAs(const std::string& path) const;
    const std::string& Path() const { return m_path; }

    // The JSON and a newline, put into place; false when it could not all be written.
    bool Write(const nlohmann::ordered_json& json);

private:
    struct FileId {
        dev_t device;
        ino_t inode;
    };
    ReportFile(std::string path, UniqueFd fd, std::string tempPath, std::optional<FileId> target);
    void RemoveTemp();

    std::string m_path;
    UniqueFd m_fd;
    // Empty when the report is written straight into its destination.
    std::string m_tempPath;
    std::optional<FileId> m_target;
};

// Why the report may not go where it was asked: it would replace one of the files (image files in
// slot order) or an image a chain list among them names. nullopt when not.
std::optional<std::string> ReportInputCollision(const ReportFile& report,
                                                const std::vector<std::string>& files);

}  // namespace kestrel::cli
