// Where a watch's unit records go: one JSON line each, appended whole as each unit ends and on
// the disk before the next, so that a power cut loses at most the units still running.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/expected.h"
#include "posix/unique_fd.h"

namespace kestrel::report {

class UnitLog {
public:
    // "-" is standard output. A regular file (made when it is not there) is appended to; a pipe,
    // a FIFO with a reader or a device is written straight into. Why not when it cannot be opened.
    static Expected<UnitLog, std::string> Open(const std::string& path);

    const std::string& Path() const { return m_path; }
    // True when path names the file the records go into, however it is reached.
    bool IsSameFileAs(const std::string& path) const;
    // The record as one line, whole or not at all; why not when it could not be written.
    std::optional<std::string> Append(const nlohmann::ordered_json& record);

private:
    UnitLog(std::string path, UniqueFd fd, bool regularFile, dev_t device, ino_t inode)
        : m_path(std::move(path)),
          m_fd(std::move(fd)),
          m_regularFile(regularFile),
          m_device(device),
          m_inode(inode) {}

    std::string m_path;
    UniqueFd m_fd;
    // Opened here for reading and appending: the entry is cut back when it cannot all be written.
    bool m_regularFile = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

}  // namespace kestrel::report
