// The image files checked before a run, held open so that every device reads the very bytes the
// check saw (and hashed), whatever becomes of their paths meanwhile.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "image_file.h"
#include "image_source.h"

namespace kestrel {

class HeldImages final : public ImageSource {
public:
    // A reader of the file held under path; one not held yet is opened by its path (nullopt,
    // with why, when it cannot be) and held from now on. For the check that makes the set, on
    // one thread, before any download reads from it.
    std::optional<ImageFile> OpenAndHold(const std::string& path, std::string* whyNot = nullptr);
    // A reader of the file held under path, changed or not, so that the download can tell a
    // change as such; nullopt, with why, for a path that was not checked: nothing is opened
    // afresh.
    std::optional<ImageFile> Open(const std::string& path,
                                  std::string* whyNot = nullptr) const override;

private:
    std::map<std::string, ImageFile> m_files;
};

}  // namespace kestrel
