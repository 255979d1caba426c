// Chain-list parsing: '+', then names each ended by CR; LF is skipped; the rest is dropped.
#include "chain_list.h"

#include <algorithm>
#include <array>
#include <optional>

#include "image_file.h"
#include "image_slot.h"
#include "little_endian.h"
#include "messages.h"

namespace kestrel {

namespace {

constexpr std::uint8_t LIST_MARK = '+';
constexpr std::uint8_t CARRIAGE_RETURN = 0x0D;
constexpr std::uint8_t LINE_FEED = 0x0A;
constexpr std::uint8_t MISSING_BYTE = 0xFF;

// The names of the list, or the text of the box that refuses it.
struct ParsedList {
    ChainNames names;
    std::optional<std::string_view> refusal;
};

ParsedList ParseNames(ImageFile& file) {
    ParsedList parsed;
    std::array<std::uint8_t, 4096> block;
    std::string current;
    bool first = true;
    while (const std::size_t count = file.Read(block)) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t byte = block[i];
            if (first) {
                first = false;
                if (byte != LIST_MARK) {
                    parsed.refusal = TEXT_INVALID_LIST;
                    return parsed;
                }
            } else if (byte == CARRIAGE_RETURN) {
                if (parsed.names.size() == MAX_CHAIN_NAMES) {
                    parsed.refusal = TEXT_CHAIN_TOO_MANY_NAMES;
                    return parsed;
                }
                parsed.names.push_back(std::move(current));
                current.clear();
            } else if (byte != LINE_FEED) {
                if (current.size() == MAX_CHAIN_NAME_LENGTH) {
                    parsed.refusal = TEXT_CHAIN_NAME_TOO_LONG;
                    return parsed;
                }
                current.push_back(static_cast<char>(byte));
            }
        }
    }
    if (first) {
        parsed.refusal = TEXT_INVALID_LIST;
    }
    return parsed;
}

// Parses the list beside the path; nullopt when it cannot be opened.
std::optional<ParsedList> ParseChainList(const std::string& listPath) {
    auto file = ImageFile::Open(listPath);
    if (!file) {
        return std::nullopt;
    }
    ParsedList parsed = ParseNames(*file);
    const bool pathTooLong =
        std::any_of(parsed.names.begin(), parsed.names.end(), [&](const std::string& name) {
            return ReplaceFileName(listPath, name).size() > MAX_PATH_LENGTH;
        });
    if (!parsed.refusal && pathTooLong) {
        parsed.refusal = TEXT_CHAIN_PATH_TOO_LONG;
    }
    return parsed;
}

}  // namespace

std::optional<std::string_view> ChainListLimitRefusal(const std::string& listPath) {
    const auto parsed = ParseChainList(listPath);
    if (!parsed || parsed->refusal == TEXT_INVALID_LIST) {
        return std::nullopt;
    }
    return parsed->refusal;
}

bool ReadChainList(DownloadContext& context, int slot, RegionTable& table, ChainNames& names) {
    auto parsed = ParseChainList(std::string(context.GetOwner().SlotPath(slot)));
    if (!parsed) {
        context.ApplicationBox(TEXT_OPEN_CHAIN_LIST_FAILED);
        return false;
    }
    if (parsed->refusal) {
        context.ApplicationBox(*parsed->refusal);
        return false;
    }
    names = std::move(parsed->names);
    table.count = static_cast<std::uint32_t>(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        ReadBinHeader(context, slot, names[k], table.entries[k]);
    }
    return true;
}

bool ReadBinHeader(DownloadContext& context, int slot, std::string_view name, RegionEntry& entry) {
    auto file = ImageFile::Open(ReplaceFileName(context.GetOwner().SlotPath(slot), name));
    if (!file) {
        context.ApplicationBox(TEXT_OPEN_BIN_FAILED);
        return false;
    }
    std::array<std::uint8_t, BIN_HEADER_SIZE> header;
    header.fill(MISSING_BYTE);
    file->Read(header);
    file->Close();
    if (!std::equal(BIN_SIGNATURE.begin(), BIN_SIGNATURE.end(), header.begin())) {
        context.ApplicationBox(TEXT_BIN_MAGIC_INVALID);
        return false;
    }
    entry.start = DecodeLittleEndian(std::span<const std::uint8_t, 4>(header.data() + 7, 4));
    entry.length = DecodeLittleEndian(std::span<const std::uint8_t, 4>(header.data() + 11, 4));
    const std::string_view entryName = name.substr(0, name.find('.'));
    entry.name.fill(0);
    std::copy(entryName.begin(), entryName.end(), entry.name.begin());
    return true;
}

}  // namespace kestrel
