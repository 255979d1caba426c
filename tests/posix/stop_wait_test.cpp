// Waits that end when the descriptor is ready, when the time is up, or at once on a stop.
#include "posix/stop_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <future>

#include "posix/unique_fd.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;

// Waits on a pipe's read end through StopWake and WaitUntilReady and checks which outcome ends the
// wait: ready, timed out, stopped or failed. The pipe stays silent until a test writes a byte, so
// the test decides when the descriptor becomes ready. The last test covers EventFd by itself,
// polled directly.
struct Pipe {
    Pipe() {
        std::array<int, 2> ends{};
        EXPECT_EQ(::pipe(ends.data()), 0);
        reader.Reset(ends[0]);
        writer.Reset(ends[1]);
    }
    UniqueFd reader;
    UniqueFd writer;
};

TEST(StopWake, TellsReadyFromTimedOutAndServesWaitAfterWait) {
    Pipe pipe;
    std::stop_source stop;
    const StopWake wake(stop.get_token());
    ASSERT_TRUE(wake.IsOpen());

    // The same wake serves all the waits of this test, so none may leave it used up.
    EXPECT_EQ(wake.Wait(pipe.reader.Get(), POLLIN, 1ms).outcome, WaitOutcome::TimedOut);
    EXPECT_EQ(wake.Wait(-1, 0, 1ms).outcome, WaitOutcome::TimedOut) << "no descriptor: time only";
    ASSERT_EQ(::write(pipe.writer.Get(), "x", 1), 1);
    const WaitResult ready = wake.Wait(pipe.reader.Get(), POLLIN, std::nullopt);
    EXPECT_EQ(ready.outcome, WaitOutcome::Ready);
    EXPECT_TRUE(ready.revents & POLLIN);

    // The unread byte outlives its writer; it is read first, so that the next wait sees only the
    // hang-up.
    pipe.writer.Reset();
    char byte = 0;
    ASSERT_EQ(::read(pipe.reader.Get(), &byte, 1), 1);
    // Only POLLIN is asked for; poll reports POLLHUP unasked.
    EXPECT_TRUE(wake.Wait(pipe.reader.Get(), POLLIN, 1ms).revents & POLLHUP)
        << "a writer that has gone is reported too";
}

TEST(StopWake, AStopEndsAWaitWithoutLimitAndEveryWaitAfterIt) {
    Pipe pipe;
    std::stop_source stop;
    const StopWake wake(stop.get_token());
    auto waiting = std::async(std::launch::async, [&] {
        return wake.Wait(pipe.reader.Get(), POLLIN, std::nullopt).outcome;
    });
    // Still waiting after 50 ms, so the outcome below comes from the stop and not from an early
    // return.
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    stop.request_stop();
    EXPECT_EQ(waiting.get(), WaitOutcome::Stopped);
    // Without a descriptor or a limit, only the stop that was already requested can end this wait.
    EXPECT_EQ(wake.Wait(-1, 0, std::nullopt).outcome, WaitOutcome::Stopped);
}

TEST(StopWake, AStopRequestedBeforehandEndsTheFirstWaitAtOnce) {
    Pipe pipe;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(WaitUntilReady(pipe.reader.Get(), POLLIN, stop.get_token()), WaitOutcome::Stopped);
    const StopWake wake(stop.get_token());
    EXPECT_EQ(wake.Wait(pipe.reader.Get(), POLLIN, std::nullopt).outcome, WaitOutcome::Stopped);
}

TEST(StopWake, ADescriptorThatIsNotOpenFails) {
    // Far above any this test opens, so that the wake's own eventfd cannot take the number.
    constexpr int NOT_OPEN = 9999;
    std::stop_source stop;
    // poll does not fail as a call on a closed number but sets POLLNVAL in revents, which must not
    // pass for Ready.
    EXPECT_EQ(WaitUntilReady(NOT_OPEN, POLLIN, stop.get_token()), WaitOutcome::Failed);
}

TEST(EventFd, ASignalMakesItReadableUntilDrained) {
    const EventFd event;
    ASSERT_TRUE(event.IsOpen());
    pollfd watched{event.Get(), POLLIN, 0};
    EXPECT_EQ(::poll(&watched, 1, 0), 0);
    event.Signal();
    // Signalled twice, so that a Drain taking one signal at a time would leave the last poll
    // readable.
    event.Signal();
    EXPECT_EQ(::poll(&watched, 1, 0), 1);
    event.Drain();
    EXPECT_EQ(::poll(&watched, 1, 0), 0) << "one drain takes every signal";
}

}  // namespace
}  // namespace kestrel
