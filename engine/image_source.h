// Where a download reads its image files from: the files held since they were checked, or the
// file system itself where nothing is held.
#pragma once

#include <string>

#include "image_file.h"

namespace kestrel {

class ImageSource {
public:
    virtual ~ImageSource() = default;
    // A reader of the file at path, at its start, or why it cannot be had. Callable from several
    // threads at once.
    virtual Expected<ImageFile, FileOpenFailure> Open(const std::string& path) const = 0;
};

// Opens each file by its path when asked (ImageFile::Open): for a choice in the window, and
// for downloads whose files nobody checked before.
const ImageSource& FileSystemImages();

}  // namespace kestrel
