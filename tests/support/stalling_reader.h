// A device that takes the first bytes of its stream and then no more: it reads exactly that many
// from a FIFO it has open, then leaves the rest in the pipe.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace kestrel::testing {

class StallingReader {
public:
    // fd stays the caller's, open until this has gone.
    StallingReader(int fd, std::size_t count);
    // Stops reading, also when count has not been read yet.
    ~StallingReader() = default;
    StallingReader(const StallingReader&) = delete;
    StallingReader& operator=(const StallingReader&) = delete;

    std::size_t Taken() const { return m_taken.load(); }

private:
    std::atomic<std::size_t> m_taken{0};
    std::jthread m_thread;
};

}  // namespace kestrel::testing
