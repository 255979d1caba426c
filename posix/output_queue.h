// Whole texts into an output whose reader may stop reading (a pipe nobody reads, a stopped
// terminal): they wait in a bounded queue, in order, and no caller ever waits on the reader.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "posix/event_fd.h"
#include "posix/unique_fd.h"

namespace kestrel {

class OutputQueue {
public:
    // Writes into the file open in fd (not taken), through a description of its own made
    // non-blocking where the file is a pipe, a FIFO or a terminal; at most limit texts wait.
    OutputQueue(int fd, std::size_t limit);
    // What still waits is given up at once: Drain first for a bounded chance.
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Any thread. Queues text whole and writes what the output takes now, without waiting;
    // false when limit texts already wait (nothing of text is queued then).
    bool Offer(std::string text);
    // How many texts wait, the one being written included.
    std::size_t Waiting();
    // Waits up to limit for every text to go out; true when none waits any more.
    bool Drain(std::chrono::milliseconds limit);
    // The error number of the first text the output refused since the last call (a broken pipe,
    // a full disk): that text is lost, and so is what of it was written before. nullopt when
    // none was refused.
    std::optional<int> TakeFailure();

private:
    enum class Mode {
        // Its own description, non-blocking.
        NonBlocking,
        // A socket: each send is told not to wait.
        Socket,
        // A regular file, or a descriptor that could not be made non-blocking: written only when
        // poll says it takes bytes, and then no more than the kernel writes at once.
        Polled,
    };

    // Under m_mutex: writes what the output takes now, text by text.
    void WriteWhatFits();
    // One write call without waiting; the bytes taken, 0 when none could be, -1 on failure.
    long WriteOnce(const std::string& text, std::size_t from);
    // The writer thread: its top, and its loop.
    void Run();
    void WriteUntilStopped();
    void RecordFailure(int error);

    Mode m_mode = Mode::Polled;
    UniqueFd m_fd;
    const std::size_t m_limit;
    EventFd m_wake;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_waiting;
    // Bytes of the first waiting text already written.
    std::size_t m_frontWritten = 0;
    std::optional<int> m_failure;
    bool m_stopping = false;
    // Last: started once everything it uses is made, and joined first.
    std::thread m_writer;
};

}  // namespace kestrel
