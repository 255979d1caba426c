// Size rules of plain files, packages and listed images, and which list refusals come first.
#include "file_rules.h"

#include "image_slot.h"
#include "messages.h"

namespace kestrel {

FileKind SlotFileKind(std::string_view path) {
    if (IsPackage(path)) {
        return FileKind::PACKAGE;
    }
    return IsChainList(path) ? FileKind::CHAIN_LIST : FileKind::PLAIN;
}

std::uint32_t PackagePartLength(const PackagePart& part, std::uint64_t packageSize) {
    return static_cast<std::uint32_t>(part.offset == 0 ? BOOT_PART_SIZE
                                                       : packageSize - BOOT_PART_SIZE);
}

std::optional<std::string_view> SizeRefusal(FileKind kind, std::uint64_t size) {
    if (kind != FileKind::PACKAGE) {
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

FileCheck CheckFile(const std::string& path, FileKind kind) {
    FileCheck check;
    auto file = ImageFile::Open(path, &check.openFailure);
    const auto size = file ? file->Size() : std::nullopt;
    if (!size) {
        if (file) {
            check.openFailure = "its size cannot be told";
        }
        return check;
    }
    check.size = *size;
    check.refusal = SizeRefusal(kind, *size);
    check.file = std::move(file);
    return check;
}

std::optional<std::string_view> ChainListLimitRefusal(const ChainListParse& list) {
    if (list.refusal == TEXT_OPEN_CHAIN_LIST_FAILED || list.refusal == TEXT_INVALID_LIST) {
        return std::nullopt;
    }
    return list.refusal;
}

}  // namespace kestrel
