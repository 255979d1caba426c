// Chain-list parsing: '+', then names each ended by CR; LF is skipped; the rest is dropped.
#include "chain_list.h"

#include <algorithm>
#include <array>

#include "constants.h"
#include "image_file.h"
#include "image_slot.h"
#include "listed_image.h"
#include "little_endian.h"
#include "messages.h"

namespace kestrel {

namespace {

// Turns a chain-list file into names and a table with one region entry for each name.
// ReadChainList drives it: ParseChainList reads the names and checks path lengths, then each
// image's header fills the entry at the same index. A fault in the list itself refuses the whole
// list, whereas a bad image is only noted beside its name. Files are reached through the
// ImageSource passed in.
constexpr std::uint8_t LIST_MARK = '+';
constexpr std::uint8_t CARRIAGE_RETURN = 0x0D;
constexpr std::uint8_t LINE_FEED = 0x0A;
// Stands in for header bytes the file is too short to supply.
constexpr std::uint8_t MISSING_BYTE = 0xFF;

// Enough of an unended name to show it; LFs alone could make it of any length.
constexpr std::size_t MAX_UNENDED_KEPT = 2 * MAX_CHAIN_NAME_LENGTH;

// Works byte by byte, with its state kept outside the block loop so that a name may straddle two
// blocks. For example, "+A.BIN", CR, LF, "B" gives the one name "A.BIN" and leaves LF and "B" in
// unended.
Expected<ChainListParse, ChainListRefusal> ParseNames(ImageFile& file) {
    ChainListParse parsed;
    std::array<std::uint8_t, 4096> block;
    std::string current;
    bool first = true;
    while (const std::size_t count = file.Read(block)) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t byte = block[i];
            if (first) {
                first = false;
                if (byte != LIST_MARK) {
                    return ChainListRefusal::Invalid;
                }
            } else if (byte == CARRIAGE_RETURN) {
                // Checked only when a name ends, so unended text after a full list is still
                // accepted. A CR with nothing before it counts as an empty name.
                if (parsed.names.size() == MAX_CHAIN_NAMES) {
                    return ChainListRefusal::TooManyNames;
                }
                parsed.names.push_back(std::move(current));
                // A moved-from string has unspecified contents, so it is cleared before the next
                // name.
                current.clear();
                parsed.unended.clear();
            } else {
                // Keeps line feeds too, unlike current, and silently stops growing at the cap.
                if (parsed.unended.size() < MAX_UNENDED_KEPT) {
                    parsed.unended.push_back(static_cast<char>(byte));
                }
                if (byte == LINE_FEED) {
                    continue;
                }
                // Applies to an unended name as well, so overlong trailing text refuses the list.
                if (current.size() == MAX_CHAIN_NAME_LENGTH) {
                    return ChainListRefusal::NameTooLong;
                }
                current.push_back(static_cast<char>(byte));
            }
        }
    }
    // Still set only when no byte was read: an empty file is invalid, but a lone '+' is a list
    // with no names.
    if (first) {
        return ChainListRefusal::Invalid;
    }
    return parsed;
}

}  // namespace

std::string_view ChainListRefusalText(ChainListRefusal refusal) {
    switch (refusal) {
        case ChainListRefusal::OpenFailed:
            return TEXT_OPEN_CHAIN_LIST_FAILED;
        case ChainListRefusal::TooManyNames:
            return TEXT_CHAIN_TOO_MANY_NAMES;
        case ChainListRefusal::NameTooLong:
            return TEXT_CHAIN_NAME_TOO_LONG;
        case ChainListRefusal::PathTooLong:
            return TEXT_CHAIN_PATH_TOO_LONG;
        case ChainListRefusal::Invalid:
            break;
    }
    return TEXT_INVALID_LIST;
}

std::string_view BinHeaderRefusalText(BinHeaderRefusal refusal) {
    return refusal == BinHeaderRefusal::OpenFailed ? TEXT_OPEN_BIN_FAILED : TEXT_BIN_MAGIC_INVALID;
}

// Faults in the text are reported ahead of path length, and a single path over the limit refuses
// the whole list.
Expected<ChainListParse, ChainListRefusal> ParseChainList(const std::string& listPath,
                                                          const ImageSource& images) {
    auto file = images.Open(listPath);
    if (!file) {
        return ChainListRefusal::OpenFailed;
    }
    auto parsed = ParseNames(*file);
    if (!parsed) {
        return parsed;
    }
    const ChainNames& names = parsed->names;
    const bool pathTooLong = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return ReplaceFileName(listPath, name).size() > MAX_PATH_LENGTH;
    });
    if (pathTooLong) {
        return ChainListRefusal::PathTooLong;
    }
    return parsed;
}

Expected<RegionEntry, BinHeaderRefusal> ParseBinHeader(const std::string& imagePath,
                                                       std::string_view name,
                                                       const ImageSource& images) {
    auto file = images.Open(imagePath);
    if (!file) {
        return BinHeaderRefusal::OpenFailed;
    }
    std::array<std::uint8_t, BIN_HEADER_SIZE> header;
    header.fill(MISSING_BYTE);
    // The count is not checked: a file cut short after its signature is accepted, and its missing
    // numbers decode from the 0xFF fill.
    file->Read(header);
    if (!std::equal(BIN_SIGNATURE.begin(), BIN_SIGNATURE.end(), header.begin())) {
        return BinHeaderRefusal::MagicInvalid;
    }
    RegionEntry entry;
    entry.start =
        DecodeLittleEndian(std::span(header).subspan<BIN_START_OFFSET, WIRE_NUMBER_SIZE>());
    entry.length =
        DecodeLittleEndian(std::span(header).subspan<BIN_LENGTH_OFFSET, WIRE_NUMBER_SIZE>());
    // Cuts at the first dot, so "BOOT.V2.BIN" becomes "BOOT"; a name without a dot is kept whole.
    const std::string_view entryName = name.substr(0, name.find('.'));
    // A longer name is truncated to the field, and one that fills it leaves no room for a
    // terminator.
    std::copy_n(entryName.begin(), std::min(entryName.size(), entry.name.size()),
                entry.name.begin());
    return entry;
}

Expected<ChainList, ChainListRefusal> ReadChainList(const std::string& listPath,
                                                    const ImageSource& images) {
    auto parsed = ParseChainList(listPath, images);
    if (!parsed) {
        return parsed.error();
    }
    ChainList list;
    list.names = std::move(parsed->names);
    list.unended = std::move(parsed->unended);
    list.table.count = static_cast<std::uint32_t>(list.names.size());
    // The only bound on k is ParseNames's MAX_CHAIN_NAMES limit, so the table needs at least that
    // many entries.
    for (std::size_t k = 0; k < list.names.size(); ++k) {
        const std::string& name = list.names[k];
        const auto header = ParseBinHeader(FindListedImage(listPath, name).path, name, images);
        // A header that cannot be read leaves its entry all zero.
        list.table.entries[k] = header ? *header : RegionEntry{};
        // Pushed for good headers too, as nullopt, to keep the indexes in step with names.
        list.headerRefusals.push_back(header ? std::nullopt : std::optional(header.error()));
    }
    return list;
}

}  // namespace kestrel
