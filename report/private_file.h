// The user's own files under the XDG folders: folders only the user may enter, and files that are
// regular files under their own name, never a link, a FIFO or a device put in their place.
#pragma once

#include <filesystem>
#include <string>

#include "engine/expected.h"
#include "posix/unique_fd.h"

namespace kestrel {

// Why a private file or folder cannot be had, for the operator.
struct PrivateFileRefusal {
    // The errno of the call that failed; 0 when something else than a regular file is in the way.
    int error = 0;
    std::string text;
};

// Makes every missing folder of folder, each 0700; done when they all are there now.
Expected<void, PrivateFileRefusal> MakePrivateFolders(const std::filesystem::path& folder);

// Done when what path names may stand as a private file: a regular file, or nothing there; why
// not for a link, a FIFO, a folder, a device.
Expected<void, PrivateFileRefusal> CheckPrivateFile(const std::string& path);

// Opens path with flags (O_RDONLY, O_RDWR | O_CREAT | O_APPEND, ...), a new file 0600. Never
// through a link, and never waiting: a FIFO without its peer would hold the caller for ever. Only
// a regular file is kept.
Expected<UniqueFd, PrivateFileRefusal> OpenPrivateFile(const std::string& path, int flags);

}  // namespace kestrel
