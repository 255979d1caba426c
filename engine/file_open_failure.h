// Why a file could not be had as an image, as a value; the operator's text is made from it.
#pragma once

#include <sys/types.h>

#include <string>

namespace kestrel {

struct FileOpenFailure {
    enum class Cause {
        SystemError,     // the system refused it: error holds its errno
        NotRegularFile,  // it is there but no regular file: mode holds what it is
        NotChecked,      // not among the files checked before the download
    };
    Cause cause = Cause::SystemError;
    int error = 0;
    mode_t mode = 0;
};

// The reason for the operator: the system's own, "not a regular file (a FIFO)", or that the file
// was not checked.
std::string FileOpenFailureText(const FileOpenFailure& failure);

}  // namespace kestrel
