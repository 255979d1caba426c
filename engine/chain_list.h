// Reading a chain list and the BIN headers of the images it names. The readers only read: what
// they refuse comes back as a reason, whose text is that of the box that tells it, and the caller
// shows it or not.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"
#include "image_source.h"
#include "region_table.h"

namespace kestrel {

// The names read from a chain list, in list order.
using ChainNames = std::vector<std::string>;

// Why a chain list cannot be sent.
enum class ChainListRefusal {
    OpenFailed,    // the list cannot be opened
    Invalid,       // it is empty, or its first byte is not "+"
    TooManyNames,  // more than MAX_CHAIN_NAMES names
    NameTooLong,   // a line of more than MAX_CHAIN_NAME_LENGTH bytes
    PathTooLong,   // a listed path longer than MAX_PATH_LENGTH
};

// The box that tells the refusal.
std::string_view ChainListRefusalText(ChainListRefusal refusal);

// Why the BIN header of a listed image cannot be read.
enum class BinHeaderRefusal {
    OpenFailed,    // the image cannot be opened
    MagicInvalid,  // it lacks the signature
};

// The box that tells the refusal.
std::string_view BinHeaderRefusalText(BinHeaderRefusal refusal);

struct ChainListParse {
    ChainNames names;
    // What follows the last CR, LFs included: a name that no CR ends, which the list drops.
    std::string unended;
};

// Reads the names of the list at listPath, from images: "+", then names each ended by CR, LF
// skipped, the text after the last CR dropped. Refuses a list that cannot be opened, an empty one
// or one whose first byte is not "+", and what no table has room for (ChainListRefusal).
Expected<ChainListParse, ChainListRefusal> ParseChainList(const std::string& listPath,
                                                          const ImageSource& images);

// The region entry of the BIN image at imagePath (from images), listed under name: the header's
// start and length, and the name cut before its first ".". Bytes past the end of the file read as
// 0xFF.
Expected<RegionEntry, BinHeaderRefusal> ParseBinHeader(const std::string& imagePath,
                                                       std::string_view name,
                                                       const ImageSource& images);

struct ChainList {
    ChainNames names;
    // What follows the last CR (ChainListParse::unended).
    std::string unended;
    // count is the number of names; entry k comes from the header of image k, all zero where
    // that header was refused.
    RegionTable table;
    // For each name k, why the header of image k cannot be read; the list is sent all the same.
    std::vector<std::optional<BinHeaderRefusal>> headerRefusals;
};

// The names of the list at listPath and the header of each image it names, beside the list, all
// read from images; ParseChainList's refusal when the list cannot be sent.
Expected<ChainList, ChainListRefusal> ReadChainList(const std::string& listPath,
                                                    const ImageSource& images);

}  // namespace kestrel
