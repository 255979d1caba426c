// One writer thread waits on the output, woken by an eventfd when the queue goes; callers only
// ever make non-blocking writes. A pipe's own description is made through /proc/self/fd, so that
// O_NONBLOCK never reaches the description other programs share with us.
#include "posix/output_queue.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace kestrel {

namespace {

bool NothingTaken(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

OutputQueue::OutputQueue(int fd, std::size_t limit) : m_limit(limit) {
    struct stat facts {};
    const int flags = ::fcntl(fd, F_GETFL);
    const bool writable = flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
    if (::fstat(fd, &facts) == 0 && writable &&
        (S_ISFIFO(facts.st_mode) || S_ISCHR(facts.st_mode))) {
        const std::string own = "/proc/self/fd/" + std::to_string(fd);
        m_fd = UniqueFd(::open(own.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        m_mode = Mode::NonBlocking;
    }
    if (!m_fd.IsOpen()) {
        m_fd = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        m_mode = S_ISSOCK(facts.st_mode) ? Mode::Socket : Mode::Polled;
    }
    m_writer = std::thread(&OutputQueue::Run, this);
}

OutputQueue::~OutputQueue() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_wake.Signal();
    m_writer.join();
}

bool OutputQueue::Offer(std::string text) {
    {
        const std::lock_guard lock(m_mutex);
        if (text.empty()) {
            return true;
        }
        if (m_waiting.size() >= m_limit) {
            return false;
        }
        m_waiting.push_back(std::move(text));
        if (m_waiting.size() == 1) {
            WriteWhatFits();
        }
    }
    m_changed.notify_all();
    return true;
}

std::size_t OutputQueue::Waiting() {
    const std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

bool OutputQueue::Drain(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_waiting.empty(); });
}

std::optional<int> OutputQueue::TakeFailure() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_failure, std::nullopt);
}

void OutputQueue::WriteWhatFits() {
    while (!m_waiting.empty()) {
        const std::string& text = m_waiting.front();
        const long taken = WriteOnce(text, m_frontWritten);
        if (taken == 0) {
            return;
        }
        if (taken < 0) {
            if (!m_failure) {
                m_failure = errno;
            }
            m_frontWritten = text.size();
        } else {
            m_frontWritten += static_cast<std::size_t>(taken);
        }
        if (m_frontWritten == text.size()) {
            m_waiting.pop_front();
            m_frontWritten = 0;
        }
    }
}

long OutputQueue::WriteOnce(const std::string& text, std::size_t from) {
    const char* const bytes = text.data() + from;
    const std::size_t size = text.size() - from;
    ssize_t count = 0;
    switch (m_mode) {
        case Mode::NonBlocking:
            count = ::write(m_fd.Get(), bytes, size);
            break;
        case Mode::Socket:
            count = ::send(m_fd.Get(), bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            break;
        case Mode::Polled: {
            pollfd output{m_fd.Get(), POLLOUT, 0};
            if (::poll(&output, 1, 0) <= 0) {
                return 0;
            }
            // A pipe with room takes up to PIPE_BUF bytes without waiting.
            count = ::write(m_fd.Get(), bytes, std::min<std::size_t>(size, PIPE_BUF));
            break;
        }
    }
    if (count < 0) {
        return NothingTaken(errno) ? 0 : -1;
    }
    if (count == 0) {
        // Nothing taken although it said it would: the output cannot take this text.
        errno = EIO;
        return -1;
    }
    return count;
}

void OutputQueue::Run() {
    // Nothing is thrown across the thread: a writer that breaks off is an output that refused,
    // and the callers' own writes go on without it.
    try {
        WriteUntilStopped();
    } catch (const std::system_error& error) {
        RecordFailure(error.code().value());
    } catch (...) {
        RecordFailure(EIO);
    }
}

void OutputQueue::RecordFailure(int error) {
    const std::lock_guard lock(m_mutex);
    if (!m_failure) {
        m_failure = error;
    }
}

void OutputQueue::WriteUntilStopped() {
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping) {
                return;
            }
        }
        std::array<pollfd, 2> waited{{{m_fd.Get(), POLLOUT, 0}, {m_wake.Get(), POLLIN, 0}}};
        // Without an eventfd the stop is seen at the next look.
        ::poll(waited.data(), waited.size(), m_wake.IsOpen() ? -1 : 100);
        m_wake.Drain();
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping) {
                return;
            }
            if (waited[0].revents != 0) {
                WriteWhatFits();
            }
        }
        m_changed.notify_all();
    }
}

}  // namespace kestrel
