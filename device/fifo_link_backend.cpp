// Non-blocking descriptors and a poll() that a stop request interrupts, so no call hangs for good.
#include "device/fifo_link_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include "device/fifo_result.h"
#include "engine/constants.h"
#include "posix/sigpipe_block.h"
#include "posix/stop_wait.h"
#include "posix/unique_fd.h"

namespace kestrel {

namespace {

using namespace std::chrono_literals;

// How often an open that found no reader is tried again within its grace.
constexpr std::chrono::milliseconds OPEN_RETRY_STEP = 10ms;
// How often a write looks whether the device has read all of it, once the pipe has room: no event
// tells when a pipe has been emptied. The first look comes soon, for a device that reads as fast
// as the host writes; later ones less often, for one that takes its time.
constexpr std::chrono::milliseconds FIRST_DRAIN_LOOK = 1ms;
constexpr std::chrono::milliseconds LAST_DRAIN_LOOK = 16ms;
// How often a read that waits for the device looks whether its folder is still there: a driver
// that holds its pipes open while its folder goes would otherwise never let the read end.
constexpr std::chrono::milliseconds DEPARTURE_LOOK{200};

std::optional<int> OpenFlagsFor(const std::string& pipePath) {
    const auto slash = pipePath.find_last_of('/');
    const std::string_view name =
        std::string_view(pipePath).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name == PIPE_OUT_NAME) {
        return O_WRONLY;
    }
    if (name == PIPE_IN_NAME) {
        return O_RDONLY;
    }
    return std::nullopt;
}

bool IsFifo(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// Looked at before the open too, so that no other kind of file (a device node) is ever opened.
FifoResult CheckIsFifo(const std::string& pipePath) {
    struct stat status {};
    if (::lstat(pipePath.c_str(), &status) != 0) {
        return ResultOfErrno(errno);
    }
    return S_ISFIFO(status.st_mode) ? FifoResult::Done : FifoResult::NotAPipe;
}

// The output pipe's lock: whoever holds it drives the device.
FifoResult LockDevice(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return FifoResult::Done;
        }
        const FifoResult result = ResultOfErrno(errno);
        if (result != FifoResult::Interrupted) {
            return result == FifoResult::WouldBlock ? FifoResult::Locked : result;
        }
    }
}

// A FIFO whose read end shows a hang-up has had a writer since it was opened, and has none now.
bool WriterHasGone(int fd) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
}

// One read of what has come, made again when a signal cuts it short: the count read (above 0),
// the end of the stream (no writer now), or why nothing was read (WouldBlock: nothing yet).
struct ReadAttempt {
    std::size_t count = 0;
    bool ended = false;
    FifoResult failure = FifoResult::Done;
};

ReadAttempt ReadOnce(int fd, std::span<std::uint8_t> buffer) {
    for (;;) {
        const auto count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0) {
            return {static_cast<std::size_t>(count), false, FifoResult::Done};
        }
        if (count == 0) {
            return {0, true, FifoResult::Done};
        }
        const FifoResult failure = ResultOfErrno(errno);
        if (failure != FifoResult::Interrupted) {
            return {0, false, failure};
        }
    }
}

// The bytes written into the pipe that no device has read yet; nullopt when it cannot be told.
std::optional<int> UnreadBytes(int fd) {
    int unread = 0;
    if (::ioctl(fd, FIONREAD, &unread) != 0) {
        return std::nullopt;
    }
    return unread;
}

// What a read comes to when it took bytes, its device has gone, or no writer has the pipe open
// (noWriterYet: a device that opens its side late is not there yet); nullopt when nothing has
// come yet from a device that is there. The folder is looked at only once nothing waits, so that
// a reply sent before the device left is taken.
template <typename LeftItsFolder>
std::optional<ReadResult> Settled(int fd, const ReadAttempt& attempt,
                                  LeftItsFolder hasLeftItsFolder, ReadResult noWriterYet) {
    if (attempt.count > 0) {
        return attempt.count;
    }
    if (hasLeftItsFolder()) {
        return ReadResult::DeviceGone();
    }
    if (attempt.ended) {
        return WriterHasGone(fd) ? ReadResult::DeviceGone() : noWriterYet;
    }
    return std::nullopt;
}

}  // namespace

OpenResult FifoLinkBackend::Open(const std::string& pipePath, std::stop_token stop) {
    const auto access = OpenFlagsFor(pipePath);
    if (!access) {
        return OpenRefusal::NotThere;
    }
    if (const FifoResult kind = CheckIsFifo(pipePath); kind != FifoResult::Done) {
        return RefusalOf(kind);
    }
    const auto graceEnds = std::chrono::steady_clock::now() + FIFO_OPEN_GRACE;
    std::optional<StopWake> wake;
    while (!stop.stop_requested()) {
        UniqueFd fd(::open(pipePath.c_str(), *access | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
        if (!fd.IsOpen()) {
            const FifoResult result = ResultOfErrno(errno);
            if (result == FifoResult::Interrupted) {
                continue;
            }
            // No reader yet: a device may open its end a moment after it made the FIFOs.
            const auto now = std::chrono::steady_clock::now();
            if (result != FifoResult::PeerGone || now >= graceEnds) {
                return RefusalOf(result);
            }
            if (!wake) {
                wake.emplace(stop);
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(graceEnds - now);
            if (wake->Wait(-1, 0, std::min(left, OPEN_RETRY_STEP)).outcome !=
                WaitOutcome::TimedOut) {
                break;
            }
            continue;
        }
        if (!IsFifo(fd.Get())) {
            return OpenRefusal::NotAPipe;
        }
        if (*access == O_WRONLY) {
            if (const FifoResult locked = LockDevice(fd.Get()); locked != FifoResult::Done) {
                return RefusalOf(locked);
            }
        }
        const std::lock_guard lock(m_mutex);
        m_paths[fd.Get()] = pipePath;
        return PipeHandle{fd.Release()};
    }
    return OpenRefusal::NotThere;
}

bool FifoLinkBackend::HasLeftItsFolder(PipeHandle pipe) const {
    std::string path;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_paths.find(pipe.value);
        if (found == m_paths.end()) {
            return false;
        }
        path = found->second;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(pipe.value, &held) != 0) {
        return false;
    }
    if (::lstat(path.c_str(), &named) != 0) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    return named.st_dev != held.st_dev || named.st_ino != held.st_ino;
}

bool FifoLinkBackend::WaitForRoom(PipeHandle pipe, const StopWake& wake) const {
    for (;;) {
        const WaitResult waited = wake.Wait(pipe.value, POLLOUT, DEPARTURE_LOOK);
        if (waited.outcome == WaitOutcome::Ready) {
            return true;
        }
        if (waited.outcome != WaitOutcome::TimedOut || HasLeftItsFolder(pipe)) {
            return false;
        }
    }
}

// A full pipe (a whole chunk fills one of the usual size) has room again as soon as the device
// reads, which poll() tells; only after that are looks timed, since no event tells when a pipe
// has been emptied.
bool FifoLinkBackend::WaitUntilRead(PipeHandle pipe, const StopWake& wake) const {
    short events = POLLOUT;
    std::chrono::milliseconds look = FIRST_DRAIN_LOOK;
    std::chrono::milliseconds sinceDepartureLook{0};
    for (;;) {
        const std::optional<int> unread = UnreadBytes(pipe.value);
        if (!unread || *unread == 0) {
            return unread.has_value();
        }
        const WaitResult waited = wake.Wait(pipe.value, events, look);
        bool ended = false;
        if (waited.outcome == WaitOutcome::Ready) {
            // A write end reports an error once no device reads the pipe.
            ended = (waited.revents & ~POLLOUT) != 0;
            events = 0;
        } else if (waited.outcome == WaitOutcome::TimedOut) {
            sinceDepartureLook += look;
            if (sinceDepartureLook >= DEPARTURE_LOOK) {
                ended = HasLeftItsFolder(pipe);
                sinceDepartureLook = {};
            }
            look = std::min(look * 2, LAST_DRAIN_LOOK);
        } else {
            return false;
        }
        // A device that read everything and then closed or left (its download done) took it all.
        if (ended) {
            return UnreadBytes(pipe.value) == 0;
        }
    }
}

bool FifoLinkBackend::Write(PipeHandle pipe, std::span<const std::uint8_t> bytes,
                            std::stop_token stop) {
    BlockSigpipeInThisThread();
    if (bytes.empty()) {
        // A pipe takes an empty write without a look at its reader; the next write tells.
        for (;;) {
            if (::write(pipe.value, bytes.data(), 0) >= 0) {
                return true;
            }
            if (ResultOfErrno(errno) != FifoResult::Interrupted) {
                return false;
            }
        }
    }
    const StopWake wake(stop);
    while (!bytes.empty()) {
        const auto written = ::write(pipe.value, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        const FifoResult result = ResultOfErrno(errno);
        if (result == FifoResult::Interrupted) {
            continue;
        }
        if (result != FifoResult::WouldBlock || !WaitForRoom(pipe, wake)) {
            return false;
        }
    }
    return WaitUntilRead(pipe, wake);
}

ReadResult FifoLinkBackend::Read(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                 std::stop_token stop) {
    if (buffer.empty()) {
        return std::size_t{0};
    }
    const StopWake wake(stop);
    for (;;) {
        const ReadAttempt attempt = ReadOnce(pipe.value, buffer);
        if (auto settled = Settled(
                pipe.value, attempt, [&] { return HasLeftItsFolder(pipe); },
                ReadResult(std::nullopt))) {
            return *settled;
        }
        // A stop is looked at only after the read: what has come is taken.
        if (attempt.failure != FifoResult::WouldBlock || stop.stop_requested() ||
            wake.Wait(pipe.value, POLLIN, DEPARTURE_LOOK).outcome == WaitOutcome::Failed) {
            return std::nullopt;
        }
    }
}

ReadResult FifoLinkBackend::ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                                        std::stop_token) {
    if (buffer.empty()) {
        return std::size_t{0};
    }
    const ReadAttempt attempt = ReadOnce(pipe.value, buffer);
    if (auto settled = Settled(
            pipe.value, attempt, [&] { return HasLeftItsFolder(pipe); },
            ReadResult(std::size_t{0}))) {
        return *settled;
    }
    return attempt.failure == FifoResult::WouldBlock ? ReadResult(std::size_t{0})
                                                     : ReadResult(std::nullopt);
}

void FifoLinkBackend::Close(PipeHandle pipe) {
    {
        const std::lock_guard lock(m_mutex);
        m_paths.erase(pipe.value);
    }
    ::close(pipe.value);
}

}  // namespace kestrel
