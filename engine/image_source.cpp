// The file system as an image source: every open is a new one.
#include "image_source.h"

namespace kestrel {

namespace {

class FileSystemSource final : public ImageSource {
public:
    Expected<ImageFile, FileOpenFailure> Open(const std::string& path) const override {
        return ImageFile::Open(path);
    }
};

}  // namespace

const ImageSource& FileSystemImages() {
    static const FileSystemSource source;
    return source;
}

}  // namespace kestrel
