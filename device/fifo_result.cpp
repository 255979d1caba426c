// errno of open(), flock(), write() and read() on the FIFOs of a device folder, in the file form's
// terms.
#include "device/fifo_result.h"

#include <cerrno>

namespace kestrel {

FifoResult ResultOfErrno(int error) {
    switch (error) {
        case EINTR:
            return FifoResult::Interrupted;
        case EAGAIN:  // also EWOULDBLOCK: a lock held by another program
            return FifoResult::WouldBlock;
        case ENXIO:  // opening for writing with no reader
        case EPIPE:  // writing after the reader has gone
            return FifoResult::PeerGone;
        case ENOENT:
        case ENOTDIR:
            return FifoResult::Missing;
        case ELOOP:  // the pipe's name is a symlink, which is never followed
            return FifoResult::NotAPipe;
        case EACCES:
        case EPERM:
            return FifoResult::AccessDenied;
        default:
            return FifoResult::Failed;
    }
}

OpenRefusal RefusalOf(FifoResult result) {
    switch (result) {
        case FifoResult::NotAPipe:
            return OpenRefusal::NotAPipe;
        case FifoResult::AccessDenied:
            return OpenRefusal::PermissionDenied;
        case FifoResult::Locked:
            return OpenRefusal::InUse;
        default:
            return OpenRefusal::NotThere;
    }
}

}  // namespace kestrel
