// The image files checked before any device is touched, with what the report tells of them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::cli {

enum class ImageKind { PLAIN, PACKAGE, CHAIN_LIST };

std::string_view ImageKindName(ImageKind kind);

struct FileFacts {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;
};

struct CheckedImage {
    int slot = 0;
    ImageKind kind = ImageKind::PLAIN;
    FileFacts file;
    // A chain list's images, in list order, under the names the list gives them.
    std::vector<std::pair<std::string, FileFacts>> listed;
};

struct ImageCheck {
    // The files checked so far; all of them when nothing was refused.
    std::vector<CheckedImage> images;
    // Why the files cannot be used, naming the file; nullopt when they can.
    std::optional<std::string> refusal;
    // What a download will tell the operator although it goes on (a BIN header it cannot read).
    std::vector<std::string> warnings;
    // The check was cut short by stopRequested; refusal is then not set.
    bool interrupted = false;
};

// Opens and reads every file (and every image a chain list names), in slot order: each must be
// readable, shorter than 4 GiB, a package at least BOOT_PART_SIZE long, a chain list valid with
// at most MAX_CHAIN_NAMES images that all exist. stopRequested is asked while large files are read.
ImageCheck CheckImages(const std::vector<std::string>& paths,
                       const std::function<bool()>& stopRequested);

}  // namespace kestrel::cli
