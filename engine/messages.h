// Texts that downloads and discovery show to the operator, as they stand on the bench (UTF-8):
// a BenchText in the operator's language, the system's own English texts the same in both.
#pragma once

#include <string_view>

#include "constants.h"
#include "language.h"
#include "spelled_number.h"

namespace kestrel {

inline constexpr BenchText TITLE_FILE_ERROR = {"파일 에러", "File Error"};
inline constexpr BenchText TITLE_CONNECT_ERROR = {"연결 에러", "Connection Error"};

inline constexpr BenchText TEXT_CANNOT_OPEN_FILE = {"파일을 열수 없습니다.",
                                                    "Cannot open the file."};
inline constexpr BenchText TEXT_CANNOT_OPEN_ROM = {"ROM File을 열 수 없습니다.",
                                                   "Cannot open the ROM file."};
inline constexpr BenchText TEXT_CHECK_USB_CABLE = {"USB Cable 연결을 확인해 보세요.",
                                                   "Check the USB cable connection."};
inline constexpr BenchText TEXT_NO_DEVICE = {"연결된 장치가 없습니다.", "No device is connected."};
inline constexpr std::string_view TEXT_NAME_TABLE_ALLOC = "Alloc mem for ppFileName filed";

inline constexpr std::string_view TEXT_OPEN_CHAIN_LIST_FAILED = "Open file [chain.lst] failed";
inline constexpr std::string_view TEXT_INVALID_LIST = "Invalid list filed";
inline constexpr std::string_view TEXT_OPEN_BIN_FAILED = "Open file [bin] failed";
inline constexpr std::string_view TEXT_BIN_MAGIC_INVALID = "Bin file magic numbers are invalid";

// Our own refusals, where the wire format or the list format has no room for a file.
inline constexpr BenchText TEXT_FILE_TOO_LARGE = {
    "파일이 너무 큽니다: 4 GiB 이상은 장치에 길이를 알릴 수 없습니다.",
    "The file is too large: 4 GiB or more cannot be announced to the device."};
inline constexpr BenchText TEXT_PACKAGE_TOO_SHORT = {
    "패키지가 262144 바이트보다 짧아 두 부분으로 나눌 수 없습니다.",
    "The package is shorter than 262144 bytes and cannot be split into its two parts."};
inline constexpr BenchText TEXT_CHAIN_TOO_MANY_NAMES = {
    "목록 [chain.lst]에 이미지가 5 개보다 많습니다.",
    "The list [chain.lst] names more than 5 images."};
inline constexpr BenchText TEXT_CHAIN_NAME_TOO_LONG = {
    "목록 [chain.lst]에 259 바이트보다 긴 줄이 있습니다.",
    "The list [chain.lst] holds a line longer than 259 bytes."};
static_assert(SpellsNumber(TEXT_FILE_TOO_LARGE.english, (MAX_WIRE_LENGTH + 1) >> 30) &&
              SpellsNumber(TEXT_FILE_TOO_LARGE.korean, (MAX_WIRE_LENGTH + 1) >> 30));
static_assert(SpellsNumber(TEXT_PACKAGE_TOO_SHORT.english, BOOT_PART_SIZE) &&
              SpellsNumber(TEXT_PACKAGE_TOO_SHORT.korean, BOOT_PART_SIZE));
static_assert(SpellsNumber(TEXT_CHAIN_TOO_MANY_NAMES.english, MAX_CHAIN_NAMES) &&
              SpellsNumber(TEXT_CHAIN_TOO_MANY_NAMES.korean, MAX_CHAIN_NAMES));
static_assert(SpellsNumber(TEXT_CHAIN_NAME_TOO_LONG.english, MAX_CHAIN_NAME_LENGTH) &&
              SpellsNumber(TEXT_CHAIN_NAME_TOO_LONG.korean, MAX_CHAIN_NAME_LENGTH));
inline constexpr BenchText TEXT_CHAIN_PATH_TOO_LONG = {
    "[chain.lst]에 적힌 이미지의 경로가 너무 깁니다.",
    "The path of an image named in [chain.lst] is too long."};
inline constexpr BenchText TEXT_FILE_CHANGED = {
    "확인한 뒤에 파일이 바뀌었습니다(쓰기, 늘어남, 줄어듦, 교체 또는 삭제). 지금의 내용은 "
    "보내지 않습니다:",
    "The file changed after it was checked (written, grown, shrunk, replaced or removed); what "
    "it holds now is not sent:"};
// A file a download asks for that was not among the files checked before it.
inline constexpr BenchText TEXT_FILE_NOT_CHECKED = {
    "다운로드 전에 확인한 파일이 아닙니다", "not among the files checked before the download"};
inline constexpr BenchText TEXT_BIN_DOES_NOT_WALK = {
    "레코드를 따라가면 장치가 찾을 파일의 끝에 정확히 닿지 않습니다:",
    "does not walk to exactly its end, where the device would look for it:"};
inline constexpr BenchText TEXT_LIST_NAMES_NOTHING = {"목록 [chain.lst]에 이미지 이름이 없습니다.",
                                                      "The list [chain.lst] names no image."};
// Said beside the system's own "Invalid list filed", which does not say why.
inline constexpr BenchText TEXT_LIST_MARK_MISSING = {
    "chain 목록은 바이트 \"+\"로 시작하고, 첫 줄은 \"+\" 바로 뒤에 파일 이름을 적습니다 "
    "(\"+NK.bin\")",
    "a chain list begins with the byte \"+\", and its first line names a file right after the "
    "\"+\" (\"+NK.bin\")"};
// Warnings of files sent as the rules say, which are seldom what was meant.
inline constexpr BenchText TEXT_LIST_NAME_CASE = {
    "대소문자만 다른 chain 목록의 이름이라 일반 이미지로 보냅니다: 이름이 정확히 "
    "chain.lst인 파일만 목록으로 읽습니다",
    "named like a chain list in another letter case, it is sent as a plain image: only a file "
    "named exactly chain.lst is read as a list"};
inline constexpr BenchText TEXT_EMPTY_IMAGE = {
    "빈 파일입니다: 장치는 0 바이트 파일을 받습니다",
    "the file is empty: the device gets a file of 0 bytes"};
inline constexpr BenchText TEXT_LIST_LINE_UNENDED = {
    "목록 [chain.lst]에 CR로 끝나지 않은 줄이 있어 이미지 이름이 되지 않습니다:",
    "The list [chain.lst] has a line that no CR ends, so it names no image:"};
inline constexpr BenchText TEXT_LIST_NAME_ENDINGS = {
    "chain 목록의 이름은 각각 CR 또는 CR LF로 끝납니다(LF만으로는 끝나지 않습니다).",
    "Each name in a chain list ends in CR or CR LF (an LF alone ends nothing)."};
// Why a file is no image: only a regular file has a length that stays what was announced.
inline constexpr BenchText TEXT_NOT_REGULAR_FILE = {"일반 파일이 아닙니다", "not a regular file"};
// Why a listed name is refused, followed by how it leads out.
inline constexpr BenchText TEXT_LISTED_NAME_OUTSIDE = {
    "목록의 폴더 밖을 가리킵니다. chain 목록은 자기 폴더의 파일만 적습니다:",
    "leads out of the list's folder, and a chain list names only files in its own folder:"};
// Why an empty listed name is refused before any device is touched: "+" and a line end first make
// one.
inline constexpr BenchText TEXT_LISTED_NAME_EMPTY = {
    "빈 이름입니다. chain 목록의 첫 줄은 \"+\" 바로 뒤에 파일 이름을 적고(\"+NK.bin\"), 그 "
    "뒤의 줄마다 파일 하나를 적습니다.",
    "is empty: a chain list's first line names a file right after the \"+\" (\"+NK.bin\"), and "
    "each line after it names one more."};
inline constexpr BenchText TEXT_LISTED_NAME_AMBIGUOUS = {
    "대소문자를 무시하면 목록의 폴더에 이 이름의 파일이 둘 이상 있습니다:",
    "with letter case ignored, more than one file in the list's folder has this name:"};
// Why a device's pipe could not be opened, where the cable is not the cause.
inline constexpr BenchText TEXT_DEVICE_IN_USE = {
    "다른 프로그램이 장치를 쓰고 있어 건드리지 않았습니다.",
    "The device is in use by another program; it was left alone."};
inline constexpr BenchText TEXT_PIPE_PERMISSION_DENIED = {
    "권한이 없습니다: 이 사용자는 장치의 파이프를 열 수 없습니다.",
    "Permission denied: this user may not open the device's pipes."};
inline constexpr BenchText TEXT_NOT_A_DEVICE_PIPE = {
    "장치의 파이프가 FIFO가 아닙니다: 장치가 아니므로 아무것도 쓰지 않았습니다.",
    "The device's pipe is not a FIFO: it is no device, and nothing was written to it."};
// A device's reply after a file's checksum that is neither "ACK" nor "NAK": its bytes, escaped.
inline constexpr BenchText TEXT_NOT_A_REPLY = {
    "장치가 \"ACK\" 또는 \"NAK\" 대신 \"{}\"(이)라고 답했습니다.",
    "The device answered \"{}\" instead of \"ACK\" or \"NAK\"."};
// A watch's device root that went (a simulator or driver restarted): said once each time it goes.
inline constexpr BenchText TEXT_DEVICE_ROOT_GONE = {
    "장치 루트 {}이(가) 없어졌습니다: 다시 만들어지면 그 안의 장치를 다시 받습니다.",
    "The device root {} has gone: its devices are taken again once it is made again."};
// A device whose download thread could not be started; its row stays "Ready".
inline constexpr BenchText TEXT_DOWNLOAD_NOT_STARTED = {
    "모든 장치에서 다운로드를 시작하지 못했습니다: 시스템이 새 스레드를 거부했습니다.",
    "The download could not be started on every device: the system refused a new thread."};
// A download whose work broke off on an error of the program's own, not the device's; its reason.
inline constexpr BenchText TEXT_DOWNLOAD_BROKE_OFF = {"다운로드가 중단되었습니다: {}",
                                                      "The download broke off: {}"};
inline constexpr BenchText TEXT_NO_MEMORY = {"메모리를 얻을 수 없습니다",
                                             "memory could not be had"};
inline constexpr BenchText TEXT_UNKNOWN_FAILURE = {"알 수 없는 오류", "an unknown error"};

// The window's own boxes and the tool tips beside them; "{}" are filled with Filled.
inline constexpr BenchText TEXT_DEVICE_WENT_AWAY = {"장치가 분리되어 사라졌습니다.",
                                                    "The device went away."};
inline constexpr BenchText TEXT_SLOT_NOT_SENT = {
    "슬롯 {}의 파일은 보내지 않습니다: 다운로드는 맨 위 슬롯부터 보내다가 첫 빈 슬롯인 슬롯 {}에서 "
    "멈춥니다. 슬롯 {}에 파일을 넣거나 파일을 위로 옮긴 뒤 Download를 다시 누르세요.",
    "The file in slot {} would not be sent: a download sends the slots from the top and stops at "
    "the first empty one, slot {}. Fill slot {} or move the files up, then press Download again."};
inline constexpr BenchText TEXT_SLOTS_NOT_SENT = {
    "슬롯 {}의 파일은 보내지 않습니다: 다운로드는 맨 위 슬롯부터 보내다가 첫 빈 슬롯인 슬롯 {}에서 "
    "멈춥니다. 슬롯 {}에 파일을 넣거나 파일을 위로 옮긴 뒤 Download를 다시 누르세요.",
    "The files in slots {} would not be sent: a download sends the slots from the top and stops "
    "at the first empty one, slot {}. Fill slot {} or move the files up, then press Download "
    "again."};
// Between the last two of the slot numbers listed above.
inline constexpr BenchText TEXT_LAST_LIST_SEPARATOR = {", ", " and "};
inline constexpr BenchText TEXT_LEFT_ALONE = {"벤치의 포트에 없는 장치라 건드리지 않았습니다: {}.",
                                              "Not on the bench's ports, left alone: {}."};
inline constexpr BenchText TEXT_LINE_NOT_WATCHED = {"라인을 지켜볼 수 없습니다: {}",
                                                    "The line cannot be watched: {}"};
inline constexpr BenchText TEXT_NO_ARRIVALS = {"이 장치들은 꽂히고 빠지는 것을 알리지 않습니다",
                                               "these devices tell no arrivals"};
inline constexpr BenchText TEXT_STOP_QUESTION = {
    "다운로드가 진행 중입니다. 모두 멈추고 창을 닫을까요?",
    "Downloads are running. Stop them all and close the window?"};
// How the title of a download's box ends, naming its row as the operator counts it.
inline constexpr BenchText TEXT_ROW_BOX_TITLE_END = {" - 장치 {}", " - Device {}"};
inline constexpr BenchText TITLE_RUN_LOG = {"실행 기록", "Run log"};
inline constexpr BenchText TEXT_RUN_LOG_NOT_WRITTEN = {"실행 기록을 쓸 수 없습니다({}).",
                                                       "The run log cannot be written ({})."};
inline constexpr BenchText TEXT_RUN_LOG_NO_FOLDER = {
    "실행 기록을 쓸 수 없습니다: XDG_STATE_HOME도 HOME도 폴더를 가리키지 않습니다.",
    "The run log cannot be written: neither XDG_STATE_HOME nor HOME names a folder."};
inline constexpr BenchText TEXT_REMEMBERED_FILES_CHANGED = {
    "기억해 둔 파일이 마지막으로 쓴 뒤에 바뀌었습니다:",
    "Remembered files changed since they were last used:"};
// A line of the box above: the slot, the path and how it changed.
inline constexpr BenchText TEXT_REMEMBERED_SLOT_CHANGE = {"\n슬롯 {}, {}: {}.",
                                                          "\nSlot {}, {}: {}."};
inline constexpr BenchText TEXT_CHANGED_TOOL_TIP = {"마지막으로 쓴 뒤에 바뀌었습니다: {}.",
                                                    "Changed since it was last used: {}."};
inline constexpr BenchText TEXT_CHANGE_GONE = {"파일이 없어졌습니다({})", "the file is gone ({})"};
inline constexpr BenchText TEXT_CHANGE_NOT_THERE_THEN = {"그때는 파일이 없었습니다",
                                                         "the file was not there then"};
inline constexpr BenchText TEXT_CHANGE_ANOTHER_FILE = {"다른 파일이 그 자리에 있습니다",
                                                       "another file is in its place"};
inline constexpr BenchText TEXT_CHANGE_SIZE = {"크기가 {} 바이트입니다(전에는 {})",
                                               "its size is {} bytes, was {}"};
inline constexpr BenchText TEXT_CHANGE_MODIFIED = {"수정되었습니다", "it was modified"};
inline constexpr BenchText TEXT_CHANGES_SEPARATOR = {", ", ", "};
inline constexpr BenchText TEXT_BENCH_UNREADABLE = {
    "기억해 둔 벤치 설정을 읽을 수 없어 쓰지 않습니다({}: {}).",
    "The remembered bench settings cannot be read and are left unused ({}: {})."};
// Said after the above when the file is kept for the operator.
inline constexpr BenchText TEXT_BENCH_KEPT = {
    " 벤치를 바꿀 때까지 파일은 그대로 두고, 바꾸면 {}(으)로 옮겨 둡니다.",
    " The file is kept as it is until the bench is changed; then it is moved aside to {}."};
inline constexpr BenchText TEXT_BENCH_MOVED_ASIDE = {
    "읽을 수 없던 벤치 설정 파일을 {}(으)로 옮겨 두고 바뀐 벤치를 새로 기억합니다.",
    "The bench settings that could not be read were moved aside to {}; the changed bench is "
    "remembered anew."};
inline constexpr BenchText TEXT_BENCH_NOT_REMEMBERED = {
    "벤치 설정을 기억할 수 없습니다({}).", "The bench settings cannot be remembered ({})."};
inline constexpr BenchText TEXT_BENCH_NO_FOLDER = {
    "XDG_CONFIG_HOME도 HOME도 폴더를 가리키지 않습니다",
    "neither XDG_CONFIG_HOME nor HOME names a folder"};
// Why a file of the user's own cannot be had: the path, then the system's reason.
inline constexpr BenchText TEXT_CANNOT_MAKE = {"{}을(를) 만들 수 없습니다: {}",
                                               "cannot make {}: {}"};
inline constexpr BenchText TEXT_CANNOT_WRITE = {"{}에 쓸 수 없습니다: {}", "cannot write {}: {}"};
inline constexpr BenchText TEXT_CANNOT_REPLACE = {"{}을(를) 바꿀 수 없습니다: {}",
                                                  "cannot replace {}: {}"};
inline constexpr BenchText TEXT_CANNOT_MOVE_ASIDE = {"{}을(를) 옮겨 둘 수 없습니다: {}",
                                                     "cannot move {} aside: {}"};
inline constexpr BenchText TEXT_CANNOT_LOOK_AT = {"{}을(를) 살펴볼 수 없습니다: {}",
                                                  "cannot look at {}: {}"};
inline constexpr BenchText TEXT_CANNOT_OPEN_PATH = {"{}을(를) 열 수 없습니다: {}",
                                                    "cannot open {}: {}"};
inline constexpr BenchText TEXT_NOT_REGULAR = {"{}은(는) 일반 파일이 아닙니다",
                                               "{} is not a regular file"};

// Texts that both front ends show, each followed where it says so by its front end's own end.
inline constexpr BenchText TEXT_LINE_IMAGE_CHANGED = {
    "이미지 파일 '{}'이(가) 확인한 뒤에 바뀌었습니다: 더 이상 장치를 받지 않습니다.",
    "The image file '{}' changed after it was checked: no more devices are taken."};
// The window's end of the above.
inline constexpr BenchText TEXT_CHECK_ANEW = {" 다시 확인하려면 Download를 다시 누르세요.",
                                              " Press Download again to check it anew."};
// kestrel-cli's end of the above.
inline constexpr BenchText TEXT_WATCH_FAILS = {" 지켜보기는 실패합니다.", " The watch fails."};
// The window's box when a number box holds no unsigned number.
inline constexpr BenchText TEXT_NOT_A_NUMBER = {"부호 없는 정수를 입력하세요.",
                                                "Please enter an unsigned whole number."};
inline constexpr BenchText TITLE_FIND_ROM_FILE = {"ROM File 찾기", "Find ROM File"};
// Why remembered bench settings cannot be read, said inside TEXT_BENCH_UNREADABLE.
inline constexpr BenchText TEXT_BENCH_NOT_JSON = {"JSON이 아닙니다", "not JSON"};
inline constexpr BenchText TEXT_BENCH_NOT_SLOTS_AND_PORTS = {
    "다섯 슬롯과 포트 목록이 아닙니다", "not the five slots and the port list"};
inline constexpr BenchText TEXT_BENCH_SLOT_WITHOUT_PATH = {"경로와 파일이 없는 슬롯",
                                                           "a slot without its path and file"};
inline constexpr BenchText TEXT_BENCH_FILE_WITHOUT_FACTS = {
    "슬롯 {}에 크기, 시각과 신원이 없는 파일",
    "a file without its size, time and identity in slot {}"};
// The tool tip of a row whose port has no device.
inline constexpr BenchText TEXT_PORT_WITHOUT_DEVICE = {"포트 {}: 장치 없음", "port {}: no device"};
// A row's tool tip: its place, with what its units did since the window opened.
inline constexpr BenchText TEXT_ROW_PLACE = {"자리 {}", "place {}"};
inline constexpr BenchText TEXT_ROW_PLACE_COUNTS = {"자리 {}: {}", "place {}: {}"};
inline constexpr BenchText TEXT_DEVICE_LEFT_AT = {"장치가 {}에 빠졌습니다.",
                                                  "The device left at {}."};
// How the units of a place ended, and its last failure with its time.
inline constexpr BenchText TEXT_PLACE_COUNTS = {"합격 {}, 실패 {}", "{} passed, {} failed"};
inline constexpr BenchText TEXT_PLACE_LAST_FAILURE = {" (마지막 실패: {}, {})",
                                                      " (last: {} at {})"};
inline constexpr BenchText TEXT_BENCH_PORTS_NOT_TEXT = {"글이 아닌 포트 목록",
                                                        "a port list that is not text"};
inline constexpr BenchText TEXT_BENCH_PUBLISH_NOT_OPTIONS = {
    "글로 된 게시 옵션이 아닙니다", "publishing options that are not texts"};
inline constexpr BenchText TEXT_BENCH_STATION_NOT_TEXT = {"글이 아닌 스테이션 이름",
                                                          "a station name that is not text"};

// What the line's publisher says to the operator: the front end shows it as a line.
inline constexpr BenchText TEXT_RECORDS_KEPT = {"기록은 전달할 때까지 보관합니다: {}",
                                                "records are kept for delivery: {}"};
inline constexpr BenchText TEXT_BROKER_BACK = {"브로커 {}에 다시 연결되어 보관한 기록을 전달합니다",
                                               "the broker {} is reached again; the records kept "
                                               "are being delivered"};
inline constexpr BenchText TEXT_MARK_NOT_WRITTEN = {
    "전달 표시를 쓸 수 없어, 다음 시작에 기록을 다시 보냅니다: {}",
    "the delivered mark cannot be written, so the next start sends records again: {}"};
// The closing summary's part: how many records wait in the outbox for the next start.
inline constexpr BenchText TEXT_RECORDS_WAITING = {"전달되지 않은 기록 {}개가 {}에 남아 있습니다",
                                                   "{} records wait in {} for delivery"};

}  // namespace kestrel
