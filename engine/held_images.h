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
    // A reader of the file held under path; one not held yet is opened by its path (or why it
    // cannot be) and held from now on. For the check that makes the set, on one thread, before
    // any download reads from it.
    Expected<ImageFile, FileOpenFailure> OpenAndHold(const std::string& path);
    // A reader of the file held under path, changed or not, so that the download can tell a
    // change as such; NotChecked for a path that was not checked: nothing is opened afresh.
    Expected<ImageFile, FileOpenFailure> Open(const std::string& path) const override;
    // The path of the first held file (in path order) that is no longer what was checked;
    // nullopt while none has changed. Any thread.
    std::optional<std::string> FirstChanged() const;

private:
    std::map<std::string, ImageFile> m_files;
};

}  // namespace kestrel
