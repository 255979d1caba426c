// The image files checked before any device is touched, with what the report tells of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_rules.h"
#include "engine/held_images.h"

namespace kestrel::report {

// The kinds are the download's own, so that each file is checked as it will be sent.
using ImageKind = FileKind;

std::string_view ImageKindName(ImageKind kind);

// A file as the report names it: its path, its real length and its SHA-256.
struct FileDigest {
    std::string path;
    // Its real length, also when it is refused for it; 0 when it cannot be opened.
    std::uint64_t size = 0;
    std::string sha256;
};

struct CheckedImage {
    int slot = 0;
    ImageKind kind = ImageKind::Plain;
    FileDigest file;
    // A chain list's images, in list order, under the names the list gives them.
    std::vector<std::pair<std::string, FileDigest>> listed;
};

// A file that could not be opened at all, and the system's reason.
struct UnopenedFile {
    std::string path;
    std::string whyNot;
};

struct ImageCheck {
    // Every slot's file, refused or not.
    std::vector<CheckedImage> images;
    // Why the files cannot be used, a line for each file refused, naming it, in slot order;
    // nullopt when they can.
    std::optional<std::string> refusal;
    // The first file that could not be opened at all, when one could not.
    std::optional<UnopenedFile> unopened;
    // Every file the check read, held open as it was read: downloads read from here, so that
    // what they send is what the check saw and hashed.
    std::shared_ptr<const HeldImages> held;
    // What a download will tell the operator although it goes on (a BIN header it cannot read).
    std::vector<std::string> warnings;
    // The check was cut short by stopRequested; refusal is then not set.
    bool interrupted = false;
};

// Opens and holds every file (and every image a chain list names), in slot order, and asks the
// download's own rules of each: it must open, its size must pass SizeRefusal for its kind, a chain
// list must be read without refusal, and every image it names must open and pass the rules too.
// No hash yet: HashHeldImages gives them.
ImageCheck HoldCheckedImages(const std::vector<std::string>& paths);

// The SHA-256 of every file the check holds, read from the held file. A file that changed since
// it was held is refused as changed. stopRequested is asked while large files are read.
void HashHeldImages(ImageCheck& check, const std::function<bool()>& stopRequested);

// HoldCheckedImages, then HashHeldImages when nothing was refused.
ImageCheck CheckImages(const std::vector<std::string>& paths,
                       const std::function<bool()>& stopRequested);

}  // namespace kestrel::report
