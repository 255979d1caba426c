// A new file beside the one it replaces, removed unless it took the place.
#include "replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "write_all.h"

namespace kestrel {

ReplacementFile::ReplacementFile(std::string target, std::string_view namePart)
    : m_target(std::move(target)), m_path(m_target + std::string(namePart) + "XXXXXX") {
    m_fd.Reset(::mkostemp(m_path.data(), O_CLOEXEC));
}

ReplacementFile::~ReplacementFile() {
    if (m_fd.IsOpen() && !m_placed) {
        ::unlink(m_path.c_str());
    }
}

bool ReplacementFile::Write(std::string_view text) {
    return WriteAll(m_fd.Get(), text) && ::fsync(m_fd.Get()) == 0;
}

bool ReplacementFile::Place() {
    m_placed = std::rename(m_path.c_str(), m_target.c_str()) == 0;
    return m_placed;
}

}  // namespace kestrel
