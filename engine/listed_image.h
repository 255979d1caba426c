// Where the image a chain list names is found: lists written on Windows name their images with
// '\' between folders and in any letter case, and only ever files in the list's own folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

struct ListedImage {
    // The path to open: the image found, or the exact name beside the list when none was, so that
    // opening it fails as for any missing image. Empty when the name is refused.
    std::string path;
    // Why nothing was found, when there is more to say than that the file is missing.
    std::optional<std::string> note;
    // Why the name may not be sent at all ("leads out of the list's folder ..."), without the
    // name; nullopt when it may.
    std::optional<std::string> refusal;
};

// The image called name in the chain list at listPath. The exact name beside the list wins; when
// it is not there, '\' (and '/') separate folders below the list's own folder, and each part that
// is not there as written is the one entry of that folder that matches it with ASCII letter case
// ignored. A name that leads out of the list's folder is refused however it is spelt: an absolute
// name, '..' above the folder, or a symbolic link (of the name or a folder on its way) to a file
// elsewhere. The name on the wire stays as listed.
ListedImage FindListedImage(std::string_view listPath, std::string_view name);

}  // namespace kestrel
