// The one step through which every file sent goes: each plain file and chain list, each part of a
// package and each image a chain list names.
#pragma once

#include <optional>
#include <string>

#include "download_context.h"
#include "file_rules.h"
#include "image_file.h"

namespace kestrel {

struct FileToSend {
    int slot = 0;
    FileKind kind = FileKind::Plain;
    std::string path;
    // The part sent, for a package.
    PackagePart part{};
};

// A file announced and open at the start of what it sends.
struct AnnouncedFile {
    ImageFile file;
    // The length announced (for a listed image, the length published): exactly what is sent.
    std::uint32_t length = 0;
};

// Opens the file at the start of what it sends, from the download's images, and asks the file
// rules of it; one that changed since it was checked goes no further (FailFileChanged). Stores
// the length
// it announces as the slot's size and the record's currentFileLength; and for a file group (every
// kind but a listed image) tells the observer, then writes the name field (its first
// NAME_FIELD_SIZE bytes, zero-filled) and the length, each after its state and followed by its
// 1000 ms pause. A chain list is also refused here when no table has room for it.
// A refused file ends with STATE_FILE_OPEN_ERROR and its error box. One that cannot be opened
// shows "파일을 열수 없습니다." and announces length 0 first, except a package part, which shows
// only "ROM File을 열 수 없습니다.". nullopt when the file goes no further: a failure has been
// told, or the download was asked to stop.
std::optional<AnnouncedFile> AnnounceFile(DownloadContext& context, DeviceLink& link,
                                          const FileToSend& file);

}  // namespace kestrel
