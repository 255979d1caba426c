// Held files are looked up by the exact path they were checked under.
#include "held_images.h"

#include "messages.h"

namespace kestrel {

std::optional<ImageFile> HeldImages::OpenAndHold(const std::string& path, std::string* whyNot) {
    if (const auto held = m_files.find(path); held != m_files.end()) {
        return held->second.Reader();
    }
    auto file = ImageFile::Open(path, whyNot);
    if (!file) {
        return std::nullopt;
    }
    return m_files.emplace(path, std::move(*file)).first->second.Reader();
}

std::optional<ImageFile> HeldImages::Open(const std::string& path, std::string* whyNot) const {
    const auto held = m_files.find(path);
    if (held == m_files.end()) {
        if (whyNot != nullptr) {
            *whyNot = TEXT_FILE_NOT_CHECKED;
        }
        return std::nullopt;
    }
    return held->second.Reader();
}

}  // namespace kestrel
