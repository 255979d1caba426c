// Size rules of plain files, packages and listed images, and which list refusals come first.
#include "file_rules.h"

#include "bin_walk.h"
#include "image_slot.h"
#include "listed_image.h"
#include "messages.h"

namespace kestrel {

namespace {

constexpr BenchText LISTED_IMAGE = {"[chain.lst]에 적힌 이미지 '{}'",
                                    "The image '{}' named in [chain.lst]"};

std::string ListedImageText(std::string_view name) {
    return Filled(LISTED_IMAGE, {name});
}

}  // namespace

FileKind SlotFileKind(std::string_view path) {
    if (IsPackage(path)) {
        return FileKind::Package;
    }
    return IsChainList(path) ? FileKind::ChainList : FileKind::Plain;
}

std::uint32_t PackagePartLength(const PackagePart& part, std::uint64_t packageSize) {
    // Offset 0 means the boot part, any other offset all that follows it: a package of
    // BOOT_PART_SIZE + 10 bytes gives BOOT_PART_SIZE, then 10. A shorter package would wrap the
    // subtraction, so SizeRefusal must have passed it first.
    return static_cast<std::uint32_t>(part.offset == 0 ? BOOT_PART_SIZE
                                                       : packageSize - BOOT_PART_SIZE);
}

std::optional<std::string_view> SizeRefusal(FileKind kind, std::uint64_t size) {
    if (kind != FileKind::Package) {
        return size > MAX_WIRE_LENGTH ? std::optional(TEXT_FILE_TOO_LARGE) : std::nullopt;
    }
    if (size < BOOT_PART_SIZE) {
        return TEXT_PACKAGE_TOO_SHORT;
    }
    if (size - BOOT_PART_SIZE > MAX_WIRE_LENGTH) {
        return TEXT_FILE_TOO_LARGE;
    }
    return std::nullopt;
}

Expected<FileCheck, FileOpenFailure> CheckFile(const std::string& path, FileKind kind,
                                               const ImageSource& images) {
    auto file = images.Open(path);
    if (!file) {
        return file.error();
    }
    // Kept beside the open file instead of replacing it, so that AnnounceFile can ask whether the
    // file changed before it tells the refusal.
    const auto refusal = SizeRefusal(kind, file->Size());
    return FileCheck{std::move(*file), refusal};
}

bool IsChainListLimitRefusal(ChainListRefusal refusal) {
    return refusal != ChainListRefusal::OpenFailed && refusal != ChainListRefusal::Invalid;
}

Expected<void, std::string> CheckChainListBeforeAnnouncement(const std::string& listPath,
                                                             const ImageSource& images) {
    const auto list = ParseChainList(listPath, images);
    if (!list) {
        if (IsChainListLimitRefusal(list.error())) {
            return std::string(ChainListRefusalText(list.error()));
        }
        return {};
    }
    for (const std::string& name : list->names) {
        if (const auto refusal = FindListedImage(listPath, name).refusal) {
            return ListedImageText(name) + " " + *refusal;
        }
    }
    return CheckListedImagesWalk(listPath, list->names, images);
}

Expected<void, std::string> CheckListedImagesWalk(const std::string& listPath,
                                                  const ChainNames& names,
                                                  const ImageSource& images) {
    for (const std::string& name : names) {
        if (const auto walk = CheckBinWalk(FindListedImage(listPath, name).path, images); !walk) {
            return ListedImageText(name) + " " + std::string(TEXT_BIN_DOES_NOT_WALK) + " " +
                   walk.error() + ".";
        }
    }
    return {};
}

Expected<void, std::string> CheckChainListEnding(const ChainNames& names,
                                                 std::string_view unended) {
    std::string_view line = unended;
    while (!line.empty() && line.front() == '\n') {
        line.remove_prefix(1);
    }
    line = line.substr(0, line.find('\n'));
    if (!line.empty()) {
        return std::string(TEXT_LIST_LINE_UNENDED) + " '" + std::string(line) + "'. " +
               std::string(TEXT_LIST_NAME_ENDINGS);
    }
    if (names.empty()) {
        return std::string(TEXT_LIST_NAMES_NOTHING) + " " + std::string(TEXT_LIST_NAME_ENDINGS);
    }
    return {};
}

std::optional<std::string> SlotChoiceWarning(const std::string& path) {
    if (SlotFileKind(path) != FileKind::ChainList) {
        return std::nullopt;
    }
    const auto list = ParseChainList(path, FileSystemImages());
    if (!list) {
        return std::nullopt;
    }
    const auto ending = CheckChainListEnding(list->names, list->unended);
    return ending ? std::nullopt : std::optional(ending.error());
}

}  // namespace kestrel
