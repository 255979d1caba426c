// Held files are looked up by the exact path they were checked under.
#include "held_images.h"

namespace kestrel {

Expected<ImageFile, FileOpenFailure> HeldImages::OpenAndHold(const std::string& path) {
    if (const auto held = m_files.find(path); held != m_files.end()) {
        return held->second.Reader();
    }
    auto file = ImageFile::Open(path);
    if (!file) {
        return file;
    }
    return m_files.emplace(path, std::move(*file)).first->second.Reader();
}

Expected<ImageFile, FileOpenFailure> HeldImages::Open(const std::string& path) const {
    const auto held = m_files.find(path);
    if (held == m_files.end()) {
        return FileOpenFailure{FileOpenFailure::Cause::NotChecked};
    }
    return held->second.Reader();
}

std::optional<std::string> HeldImages::FirstChanged() const {
    for (const auto& [path, file] : m_files) {
        if (file.IsChanged()) {
            return path;
        }
    }
    return std::nullopt;
}

}  // namespace kestrel
