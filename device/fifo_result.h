// The one place that turns errno of the file form's opens, writes and reads into its results.
#pragma once

#include "engine/link_backend.h"

namespace kestrel {

enum class FifoResult {
    Done,          // the call did what was asked
    Interrupted,   // a signal came in: make the call again
    WouldBlock,    // not ready yet: wait until the pipe is, or a stop comes
    PeerGone,      // nobody is on the other side of the FIFO (or no longer)
    Missing,       // the path does not exist or is not what was expected
    NotAPipe,      // the name is a symlink or another kind of file
    AccessDenied,  // this user may not open it
    Locked,        // another program holds the device
    Failed,        // anything else
};

FifoResult ResultOfErrno(int error);
// Why an open that gave result was refused.
OpenRefusal RefusalOf(FifoResult result);

}  // namespace kestrel
