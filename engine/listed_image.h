// Where the image a chain list names is found: lists written on Windows name their images with
// '\' between folders and in any letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

struct ListedImage {
    // The path to open: the image found, or the exact name beside the list when none was, so that
    // opening it fails as for any missing image.
    std::string path;
    // Why nothing was found, when there is more to say than that the file is missing.
    std::optional<std::string> note;
};

// The image called name in the chain list at listPath. The exact name beside the list wins; when
// it is not there, '\' (and '/') separate folders below the list's own folder, and each part that
// is not there as written is the one entry of that folder that matches it with ASCII letter case
// ignored. An absolute name is not looked for elsewhere. The name on the wire stays as listed.
ListedImage FindListedImage(std::string_view listPath, std::string_view name);

}  // namespace kestrel
