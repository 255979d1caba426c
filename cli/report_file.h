// Where the report goes: never into an input, into the file its name points to, and never half a
// report in place of a whole one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expected.h"
#include "posix/unique_fd.h"

namespace kestrel::cli {

// Opened before any device is touched, so that a path that cannot be written is a usage error and
// not a lost report. A pipe, a device or standard output's own file ("-", /dev/stdout, a FIFO) is
// written straight into. A regular file, or a path not there yet, is replaced whole at the end by
// a new file made beside it; through symbolic links, the file they lead to is the one replaced.
class ReportFile {
public:
    // "-" is standard output. The reason when it cannot be opened or its folder cannot take a
    // new file.
    static Expected<ReportFile, std::string> Open(const std::string& path);

    // True when path names the file the report would replace, however it is reached (another
    // spelling, a link): same device and inode.
    bool IsSameFileAs(const std::string& path) const;
    const std::string& Path() const { return m_path; }

    // The JSON and a newline, put into place; the reason when it could not all be written.
    Expected<void, std::string> WriteWhole(const nlohmann::ordered_json& json);

private:
    struct FileId {
        dev_t device;
        ino_t inode;
    };
    ReportFile(std::string path, UniqueFd fd, std::string destination, mode_t mode,
               std::optional<FileId> target);
    Expected<void, std::string> Replace(const std::string& text);
    // Into a pipe, a FIFO or a device, whose reader is given a bounded time to take it.
    Expected<void, std::string> WriteForReader(const std::string& text);

    std::string m_path;
    // Open when the report is written straight into it.
    UniqueFd m_fd;
    // Otherwise the file that the report replaces, links followed, and the mode it gets.
    std::string m_destination;
    mode_t m_mode = 0;
    std::optional<FileId> m_target;
};

// Why the report may not go where it was asked: it would replace one of the files (image files in
// slot order) or an image a chain list among them names.
Expected<void, std::string> CheckReportClearOfInputs(const ReportFile& report,
                                                     const std::vector<std::string>& files);
// The same rule for any output that isOutput recognises, which would verb ("replace", "append
// to") the input; output names it ("the report 'r.json'").
Expected<void, std::string> CheckOutputClearOfInputs(
    const std::string& output, const std::function<bool(const std::string&)>& isOutput,
    std::string_view verb, const std::vector<std::string>& files);

}  // namespace kestrel::cli
