// Texts that downloads and discovery show to the operator, as they stand on the bench (UTF-8).
#pragma once

#include <string_view>

#include "constants.h"
#include "spelled_number.h"

namespace kestrel {

inline constexpr std::string_view TITLE_FILE_ERROR = "파일 에러";
inline constexpr std::string_view TITLE_CONNECT_ERROR = "연결 에러";

inline constexpr std::string_view TEXT_CANNOT_OPEN_FILE = "파일을 열수 없습니다.";
inline constexpr std::string_view TEXT_CANNOT_OPEN_ROM = "ROM File을 열 수 없습니다.";
inline constexpr std::string_view TEXT_CHECK_USB_CABLE = "USB Cable 연결을 확인해 보세요.";
inline constexpr std::string_view TEXT_NO_DEVICE = "연결된 장치가 없습니다.";
inline constexpr std::string_view TEXT_NAME_TABLE_ALLOC = "Alloc mem for ppFileName filed";

inline constexpr std::string_view TEXT_OPEN_CHAIN_LIST_FAILED = "Open file [chain.lst] failed";
inline constexpr std::string_view TEXT_INVALID_LIST = "Invalid list filed";
inline constexpr std::string_view TEXT_OPEN_BIN_FAILED = "Open file [bin] failed";
inline constexpr std::string_view TEXT_BIN_MAGIC_INVALID = "Bin file magic numbers are invalid";

// Our own refusals, where the wire format or the list format has no room for a file.
inline constexpr std::string_view TEXT_FILE_TOO_LARGE =
    "The file is too large: 4 GiB or more cannot be announced to the device.";
inline constexpr std::string_view TEXT_PACKAGE_TOO_SHORT =
    "The package is shorter than 262144 bytes and cannot be split into its two parts.";
inline constexpr std::string_view TEXT_CHAIN_TOO_MANY_NAMES =
    "The list [chain.lst] names more than 5 images.";
inline constexpr std::string_view TEXT_CHAIN_NAME_TOO_LONG =
    "The list [chain.lst] holds a line longer than 259 bytes.";
static_assert(SpellsNumber(TEXT_FILE_TOO_LARGE, (MAX_WIRE_LENGTH + 1) >> 30));
static_assert(SpellsNumber(TEXT_PACKAGE_TOO_SHORT, BOOT_PART_SIZE));
static_assert(SpellsNumber(TEXT_CHAIN_TOO_MANY_NAMES, MAX_CHAIN_NAMES));
static_assert(SpellsNumber(TEXT_CHAIN_NAME_TOO_LONG, MAX_CHAIN_NAME_LENGTH));
inline constexpr std::string_view TEXT_CHAIN_PATH_TOO_LONG =
    "The path of an image named in [chain.lst] is too long.";
inline constexpr std::string_view TEXT_FILE_CHANGED =
    "The file changed after it was checked (written, grown, shrunk, replaced or removed); what "
    "it holds now is not sent:";
// A file a download asks for that was not among the files checked before it.
inline constexpr std::string_view TEXT_FILE_NOT_CHECKED =
    "not among the files checked before the download";
inline constexpr std::string_view TEXT_BIN_DOES_NOT_WALK =
    "does not walk to exactly its end, where the device would look for it:";
inline constexpr std::string_view TEXT_LIST_NAMES_NOTHING = "The list [chain.lst] names no image.";
// Said beside the system's own "Invalid list filed", which does not say why.
inline constexpr std::string_view TEXT_LIST_MARK_MISSING =
    "a chain list begins with the byte \"+\", then its names";
// Warnings of files sent as the rules say, which are seldom what was meant.
inline constexpr std::string_view TEXT_LIST_NAME_CASE =
    "named like a chain list in another letter case, it is sent as a plain image: only a file "
    "named exactly chain.lst is read as a list";
inline constexpr std::string_view TEXT_EMPTY_IMAGE =
    "the file is empty: the device gets a file of 0 bytes";
inline constexpr std::string_view TEXT_LIST_LINE_UNENDED =
    "The list [chain.lst] has a line that no CR ends, so it names no image:";
inline constexpr std::string_view TEXT_LIST_NAME_ENDINGS =
    "Each name in a chain list ends in CR or CR LF (an LF alone ends nothing).";
// Why a file is no image: only a regular file has a length that stays what was announced.
inline constexpr std::string_view TEXT_NOT_REGULAR_FILE = "not a regular file";
// Why a listed name is refused, followed by how it leads out.
inline constexpr std::string_view TEXT_LISTED_NAME_OUTSIDE =
    "leads out of the list's folder, and a chain list names only files in its own folder:";
inline constexpr std::string_view TEXT_LISTED_NAME_AMBIGUOUS =
    "with letter case ignored, more than one file in the list's folder has this name:";
// Why a device's pipe could not be opened, where the cable is not the cause.
inline constexpr std::string_view TEXT_DEVICE_IN_USE =
    "The device is in use by another program; it was left alone.";
inline constexpr std::string_view TEXT_PIPE_PERMISSION_DENIED =
    "Permission denied: this user may not open the device's pipes.";
inline constexpr std::string_view TEXT_NOT_A_DEVICE_PIPE =
    "The device's pipe is not a FIFO: it is no device, and nothing was written to it.";
// A device whose download thread could not be started; its row stays "Ready".
inline constexpr std::string_view TEXT_DOWNLOAD_NOT_STARTED =
    "The download could not be started on every device: the system refused a new thread.";

}  // namespace kestrel
