// The file system as an image source: every open is a new one.
#include "image_source.h"

namespace kestrel {

namespace {

class FileSystemSource final : public ImageSource {
public:
    std::optional<ImageFile> Open(const std::string& path, std::string* whyNot) const override {
        return ImageFile::Open(path, whyNot);
    }
};

}  // namespace

const ImageSource& FileSystemImages() {
    static const FileSystemSource source;
    return source;
}

}  // namespace kestrel
