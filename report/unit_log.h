// Where a watch's unit records go: one JSON line each, appended whole as each unit ends and on
// the disk before the next, so that a power cut loses at most the units still running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/expected.h"
#include "posix/output_queue.h"
#include "posix/unique_fd.h"

namespace kestrel::report {

// Records that may wait for a pipe's reader that stopped reading, beyond what the pipe holds.
inline constexpr std::size_t MAX_WAITING_RECORDS = 1000;
// What the records still waiting are given to go out when the watch ends.
inline constexpr std::chrono::seconds RECORDS_DRAIN_LIMIT{5};

class UnitLog {
public:
    // "-", or a path that names standard output's own file (/dev/stdout), is standard output. A
    // regular file (made when it is not there) is appended to; a pipe, a FIFO with a reader or a
    // device is written straight into, its records waiting for a slow reader. Why not when it
    // cannot be opened.
    static Expected<UnitLog, std::string> Open(const std::string& path);
    // A file it made and never wrote a record into is taken away again, so that a watch refused
    // or stopped before its first unit leaves nothing behind.
    ~UnitLog();
    UnitLog(UnitLog&&) = default;
    UnitLog& operator=(UnitLog&&) = default;

    const std::string& Path() const { return m_path; }
    bool IsStandardOutput() const { return m_standardOutput; }
    // True when path names the file the records go into, however it is reached.
    bool IsSameFileAs(const std::string& path) const;
    // The record as one line, whole or not at all; why not when it could not be written, or
    // when MAX_WAITING_RECORDS wait for a reader already (or one that waited could not be
    // written). Never waits for a reader.
    std::optional<std::string> Append(const nlohmann::ordered_json& record);
    // Gives the records still waiting up to RECORDS_DRAIN_LIMIT to go out; why not when some did
    // not.
    std::optional<std::string> Finish();

private:
    UnitLog(std::string path, UniqueFd fd, bool standardOutput, bool regularFile, bool made,
            dev_t device, ino_t inode);
    std::string NotWritten(int error) const;

    std::string m_path;
    UniqueFd m_fd;
    bool m_standardOutput = false;
    // Opened here for reading and appending: the entry is cut back when it cannot all be written.
    bool m_regularFile = false;
    // Made by Open, and empty while no record is written.
    bool m_made = false;
    bool m_written = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // Where the records wait for a pipe's or a device's reader; none for a regular file.
    std::unique_ptr<OutputQueue> m_queue;
};

}  // namespace kestrel::report
