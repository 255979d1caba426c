// The texts of the reasons a file cannot be opened as an image.
#include "file_open_failure.h"

#include <sys/stat.h>

#include <cstring>

#include "messages.h"

namespace kestrel {

namespace {

// Turns a failure value into words: the cause picks the text, and only the field belonging to that
// cause is read, mode or error.
std::string NotRegularReason(mode_t mode) {
    std::string reason(TEXT_NOT_REGULAR_FILE);
    if (S_ISDIR(mode)) {
        return reason + " (a folder)";
    }
    if (S_ISFIFO(mode)) {
        return reason + " (a FIFO)";
    }
    if (S_ISCHR(mode)) {
        return reason + " (a character device)";
    }
    if (S_ISBLK(mode)) {
        return reason + " (a block device)";
    }
    if (S_ISSOCK(mode)) {
        return reason + " (a socket)";
    }
    // A mode that matches no kind above, such as the default 0, gets the bare reason.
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
