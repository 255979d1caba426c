// The texts of the reasons a file cannot be opened as an image.
#include "file_open_failure.h"

#include <sys/stat.h>

#include <cstring>
#include <optional>

#include "messages.h"

namespace kestrel {

namespace {

// What a file that is no regular file is, where it is one of the kinds a bench meets.
std::optional<BenchText> KindName(mode_t mode) {
    if (S_ISDIR(mode)) {
        return BenchText{"폴더", "a folder"};
    }
    if (S_ISFIFO(mode)) {
        return BenchText{"FIFO", "a FIFO"};
    }
    if (S_ISCHR(mode)) {
        return BenchText{"문자 장치", "a character device"};
    }
    if (S_ISBLK(mode)) {
        return BenchText{"블록 장치", "a block device"};
    }
    if (S_ISSOCK(mode)) {
        return BenchText{"소켓", "a socket"};
    }
    return std::nullopt;
}

std::string NotRegularReason(mode_t mode) {
    std::string reason(TEXT_NOT_REGULAR_FILE);
    if (const auto kind = KindName(mode)) {
        reason.append(" (").append(*kind).append(")");
    }
    return reason;
}

}  // namespace

std::string FileOpenFailureText(const FileOpenFailure& failure) {
    switch (failure.cause) {
        case FileOpenFailure::Cause::NotRegularFile:
            return NotRegularReason(failure.mode);
        case FileOpenFailure::Cause::NotChecked:
            return std::string(TEXT_FILE_NOT_CHECKED);
        case FileOpenFailure::Cause::SystemError:
            break;
    }
    // The returned string copies the text at once, because a later strerror call may overwrite the
    // system's buffer.
    return std::strerror(failure.error);
}

}  // namespace kestrel
