// File lengths for announcements.
#include "file_length.h"

#include "image_file.h"
#include "messages.h"

namespace kestrel {

// Takes the size from the opened file and turns failure into a box and 0, though after a stop no
// box appears.
std::uint64_t GetFileLength(DownloadContext& context, const std::string& path) {
    auto file = ImageFile::Open(path);
    const auto size = file ? file->Size() : std::nullopt;
    if (!size) {
        context.ErrorBox(TEXT_CANNOT_OPEN_FILE, TITLE_FILE_ERROR);
        return 0;
    }
    return *size;
}

}  // namespace kestrel
