// A reader that comes to a FIFO once a deadline has passed, so that a writer wrongly blocked on it
// fails the test instead of hanging it.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace kestrel::testing {

class FifoRescue {
public:
    FifoRescue(std::filesystem::path fifo, std::chrono::milliseconds deadline);
    // Stops waiting, and closes the reader if it came.
    ~FifoRescue() = default;
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;

    // True when the deadline passed first and the reader had to come.
    bool Came() const { return m_came.load(); }

private:
    std::atomic<bool> m_came{false};
    std::jthread m_thread;
};

}  // namespace kestrel::testing
