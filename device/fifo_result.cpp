// errno of open(), write() and read() on the FIFOs of a device folder, in the file form's terms.
#include "device/fifo_result.h"

#include <cerrno>

namespace kestrel {

FifoResult ResultOfErrno(int error) {
    switch (error) {
        case EINTR:
            return FifoResult::Interrupted;
        case EAGAIN:
            return FifoResult::WouldBlock;
        case ENXIO:  // opening for writing with no reader
        case EPIPE:  // writing after the reader has gone
            return FifoResult::PeerGone;
        case ENOENT:
        case ENOTDIR:
            return FifoResult::Missing;
        default:
            return FifoResult::Failed;
    }
}

}  // namespace kestrel
