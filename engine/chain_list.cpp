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

constexpr std::uint8_t LIST_MARK = '+';
constexpr std::uint8_t CARRIAGE_RETURN = 0x0D;
constexpr std::uint8_t LINE_FEED = 0x0A;
constexpr std::uint8_t MISSING_BYTE = 0xFF;

// Enough of an unended name to show it; LFs alone could make it of any length.
constexpr std::size_t MAX_UNENDED_KEPT = 2 * MAX_CHAIN_NAME_LENGTH;

ChainListParse Refused(std::string_view text) {
    ChainListParse refused;
    refused.refusal = text;
    return refused;
}

ChainListParse ParseNames(ImageFile& file) {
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
                    return Refused(TEXT_INVALID_LIST);
                }
            } else if (byte == CARRIAGE_RETURN) {
                if (parsed.names.size() == MAX_CHAIN_NAMES) {
                    return Refused(TEXT_CHAIN_TOO_MANY_NAMES);
                }
                parsed.names.push_back(std::move(current));
                current.clear();
                parsed.unended.clear();
            } else {
                if (parsed.unended.size() < MAX_UNENDED_KEPT) {
                    parsed.unended.push_back(static_cast<char>(byte));
                }
                if (byte == LINE_FEED) {
                    continue;
                }
                if (current.size() == MAX_CHAIN_NAME_LENGTH) {
                    return Refused(TEXT_CHAIN_NAME_TOO_LONG);
                }
                current.push_back(static_cast<char>(byte));
            }
        }
    }
    return first ? Refused(TEXT_INVALID_LIST) : parsed;
}

}  // namespace

ChainListParse ParseChainList(const std::string& listPath, const ImageSource& images) {
    auto file = images.Open(listPath);
    if (!file) {
        return Refused(TEXT_OPEN_CHAIN_LIST_FAILED);
    }
    ChainListParse parsed = ParseNames(*file);
    const bool pathTooLong =
        std::any_of(parsed.names.begin(), parsed.names.end(), [&](const std::string& name) {
            return ReplaceFileName(listPath, name).size() > MAX_PATH_LENGTH;
        });
    return pathTooLong ? Refused(TEXT_CHAIN_PATH_TOO_LONG) : parsed;
}

BinHeaderParse ParseBinHeader(const std::string& imagePath, std::string_view name,
                              const ImageSource& images) {
    BinHeaderParse parsed;
    auto file = images.Open(imagePath);
    if (!file) {
        parsed.refusal = TEXT_OPEN_BIN_FAILED;
        return parsed;
    }
    std::array<std::uint8_t, BIN_HEADER_SIZE> header;
    header.fill(MISSING_BYTE);
    file->Read(header);
    if (!std::equal(BIN_SIGNATURE.begin(), BIN_SIGNATURE.end(), header.begin())) {
        parsed.refusal = TEXT_BIN_MAGIC_INVALID;
        return parsed;
    }
    RegionEntry& entry = parsed.entry;
    entry.start =
        DecodeLittleEndian(std::span(header).subspan<BIN_START_OFFSET, WIRE_NUMBER_SIZE>());
    entry.length =
        DecodeLittleEndian(std::span(header).subspan<BIN_LENGTH_OFFSET, WIRE_NUMBER_SIZE>());
    const std::string_view entryName = name.substr(0, name.find('.'));
    std::copy_n(entryName.begin(), std::min(entryName.size(), entry.name.size()),
                entry.name.begin());
    return parsed;
}

ChainList ReadChainList(const std::string& listPath, const ImageSource& images) {
    ChainList list;
    ChainListParse parsed = ParseChainList(listPath, images);
    if (parsed.refusal) {
        list.refusal = parsed.refusal;
        return list;
    }
    list.names = std::move(parsed.names);
    list.unended = std::move(parsed.unended);
    list.table.count = static_cast<std::uint32_t>(list.names.size());
    for (std::size_t k = 0; k < list.names.size(); ++k) {
        const std::string& name = list.names[k];
        BinHeaderParse header = ParseBinHeader(FindListedImage(listPath, name).path, name, images);
        list.table.entries[k] = header.entry;
        list.headerRefusals.push_back(header.refusal);
    }
    return list;
}

}  // namespace kestrel
