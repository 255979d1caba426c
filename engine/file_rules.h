// The rules that decide whether a file can be sent, written once: the download asks them as it
// reaches each file, the image check asks them for every file before any device is touched.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chain_list.h"
#include "constants.h"
#include "image_file.h"
#include "image_source.h"

namespace kestrel {

// How a file is sent: a slot's plain file, package or chain list, or an image a list names.
enum class FileKind { Plain, Package, ChainList, ListedImage };

// The kind of the file in a slot: a package by its extension first, then a chain list by its name.
FileKind SlotFileKind(std::string_view path);

// One of the two files a package is sent as, and where it begins in the package.
struct PackagePart {
    std::string_view name;
    std::uint64_t offset;
};

inline constexpr std::array<PackagePart, 2> PACKAGE_PARTS = {{
    {BOOT_PART_NAME, 0},
    {OS_PART_NAME, BOOT_PART_SIZE},
}};

// The length a part announces: BOOT_PART_SIZE for the boot part, the rest of the package for the
// OS part. Meant for the package sizes that SizeRefusal lets through.
std::uint32_t PackagePartLength(const PackagePart& part, std::uint64_t packageSize);

// The text that refuses a file of this kind and size, or nullopt when it can be announced: a
// length the wire's 4-byte field cannot hold, and a package too short to split or whose OS part
// is too long for that field.
std::optional<std::string_view> SizeRefusal(FileKind kind, std::uint64_t size);

// A file opened to be sent, with what the rules say of it.
struct FileCheck {
    // Open at its start.
    ImageFile file;
    // The text that refuses it for its size (file.Size()); nullopt when it can be sent.
    std::optional<std::string_view> refusal;
};

// Opens the file at path from images and asks SizeRefusal of it; why not when it cannot be opened.
Expected<FileCheck, FileOpenFailure> CheckFile(const std::string& path, FileKind kind,
                                               const ImageSource& images);

// Whether a chain list's refusal is told before the list is announced, since no table has room
// for what it holds (too many names, a line too long, a listed path too long); a list that cannot
// be opened or is invalid is told after its length.
bool IsChainListLimitRefusal(ChainListRefusal refusal);

// The refusals of a chain list told before it is announced: IsChainListLimitRefusal's, then the
// first listed name that leads out of the list's folder (FindListedImage), then the first listed
// BIN image that does not walk to exactly its end (CheckBinWalk), named; done when none holds.
Expected<void, std::string> CheckChainListBeforeAnnouncement(const std::string& listPath,
                                                             const ImageSource& images);

// The first image of the list at listPath, of these names, that does not walk to its end, named
// with why; done when every one walks (or cannot be opened, or is no BIN image).
Expected<void, std::string> CheckListedImagesWalk(const std::string& listPath,
                                                  const ChainNames& names,
                                                  const ImageSource& images);

// A list that names no image, or whose last name has no line end, would be sent as it stands and
// answered "ACK" with that image unsent: the line and the rule that names end in CR or CR LF.
// kestrel-cli and the window's Download refuse such a list; the window also warns of it when it
// is chosen. Done otherwise.
Expected<void, std::string> CheckChainListEnding(const ChainNames& names, std::string_view unended);

// The window's warning for the file chosen for a slot, read from the file system:
// CheckChainListEnding's refusal of a chain list that can be read; nullopt for any other file.
std::optional<std::string> SlotChoiceWarning(const std::string& path);

}  // namespace kestrel
