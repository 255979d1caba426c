// A write into a pipe without a reader fails in the thread that blocked SIGPIPE; other threads keep
// their own masks.
#include "posix/sigpipe_block.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "posix/unique_fd.h"

namespace kestrel {
namespace {

bool SigpipeBlockedHere() {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

TEST(SigpipeBlock, AWriteWithoutReaderFailsWithEpipeOnlyInTheBlockingThread) {
    ASSERT_FALSE(SigpipeBlockedHere());
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    UniqueFd writer(ends[1]);
    ::close(ends[0]);

    int error = 0;
    bool blockedThere = false;
    std::thread([&] {
        BlockSigpipeInThisThread();
        BlockSigpipeInThisThread();
        for (int write = 0; write < 2; ++write) {
            EXPECT_EQ(::write(writer.Get(), "x", 1), -1);
            error = errno;
        }
        blockedThere = SigpipeBlockedHere();
    }).join();

    EXPECT_EQ(error, EPIPE);
    EXPECT_TRUE(blockedThere);
    EXPECT_FALSE(SigpipeBlockedHere()) << "nothing changed outside that thread";
}

}  // namespace
}  // namespace kestrel
