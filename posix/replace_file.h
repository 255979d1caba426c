// Replacing a file whole: a new file made beside it, written and synced, then renamed over it, so
// that a reader finds the old file or the new one and never half of either.
#pragma once

#include <string>
#include <string_view>

#include "unique_fd.h"

namespace kestrel {

// The new file, removed again when it goes unless it has taken the place of the one it replaces.
class ReplacementFile {
public:
    // Made beside target as target + namePart + six random characters. Not open, with errno set,
    // when the folder cannot take it.
    ReplacementFile(std::string target, std::string_view namePart);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool IsOpen() const { return m_fd.IsOpen(); }
    int Get() const { return m_fd.Get(); }
    // The new file's own path, until it is placed.
    const std::string& Path() const { return m_path; }
    // All of text into the new file and onto the disk; false, with errno set, when not.
    bool Write(std::string_view text);
    // Renamed over the target; false, with errno set, when not (the new file stays until this
    // goes).
    bool Place();

private:
    std::string m_target;
    std::string m_path;
    UniqueFd m_fd;
    bool m_placed = false;
};

}  // namespace kestrel
