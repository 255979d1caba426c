// Reading a chain list and the BIN headers of the images it names. The readers only read: what
// they refuse comes back as the text of the box that tells it, and the caller shows it or not.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image_source.h"
#include "region_table.h"

namespace kestrel {

// The names read from a chain list, in list order.
using ChainNames = std::vector<std::string>;

struct ChainListParse {
    ChainNames names;
    // What follows the last CR, LFs included: a name that no CR ends, which the list drops.
    std::string unended;
    // Why the list cannot be sent; names is then empty.
    std::optional<std::string_view> refusal;
};

// Reads the names of the list at listPath, from images: "+", then names each ended by CR, LF
// skipped, the text after the last CR dropped. Refuses a list that cannot be opened, an empty one
// or one whose first byte is not "+", and what no table has room for: more than MAX_CHAIN_NAMES
// names, a line of more than MAX_CHAIN_NAME_LENGTH bytes, a listed path longer than
// MAX_PATH_LENGTH.
ChainListParse ParseChainList(const std::string& listPath, const ImageSource& images);

struct BinHeaderParse {
    // All zero when the header was refused.
    RegionEntry entry;
    // Why the header cannot be read: the image cannot be opened or lacks the signature.
    std::optional<std::string_view> refusal;
};

// The region entry of the BIN image at imagePath (from images), listed under name: the header's
// start and length, and the name cut before its first ".". Bytes past the end of the file read as
// 0xFF.
BinHeaderParse ParseBinHeader(const std::string& imagePath, std::string_view name,
                              const ImageSource& images);

struct ChainList {
    ChainNames names;
    // What follows the last CR (ChainListParse::unended).
    std::string unended;
    // count is the number of names; entry k comes from the header of image k, all zero where
    // that header was refused.
    RegionTable table;
    // For each name k, why the header of image k cannot be read; the list is sent all the same.
    std::vector<std::optional<std::string_view>> headerRefusals;
    // Why the list cannot be sent (ParseChainList's refusals); all else is then empty.
    std::optional<std::string_view> refusal;
};

// The names of the list at listPath and the header of each image it names, beside the list, all
// read from images.
ChainList ReadChainList(const std::string& listPath, const ImageSource& images);

}  // namespace kestrel
