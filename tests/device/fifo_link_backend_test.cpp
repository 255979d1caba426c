// The file form's link on real FIFOs: opens that never wait, whole writes, reads that see the
// device go, and stops that cut a blocked call short.
#include "device/fifo_link_backend.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "posix/unique_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait_until.h"

namespace kestrel {
namespace {

using testing::Bytes;

// Runs the FIFO backend against two real FIFOs in a temporary folder: the host writes into PIPE01
// and reads from PIPE00, while the test plays the device by opening the opposite ends. Calls
// expected to block run in threads of their own, which publish their thread id so that the test
// acts only once they are seen blocked. The test then reads, writes, closes, removes a path or
// requests a stop, and checks how the waiting call ends. GoogleTest builds a fresh fixture for
// each test, so a used stop source or a removed pipe does not carry over.
class FifoLink : public ::testing::Test {
protected:
    // The paths come from dir, so dir has to stay declared before out and in: members are
    // initialized in declaration order. EXPECT is used because ASSERT returns from its function,
    // which a constructor does not allow.
    FifoLink() : out(dir.PathOf("PIPE01")), in(dir.PathOf("PIPE00")) {
        EXPECT_EQ(::mkfifo(out.c_str(), 0600), 0);
        EXPECT_EQ(::mkfifo(in.c_str(), 0600), 0);
    }

    // The device's ends: it reads what the host writes and writes what the host reads.
    UniqueFd DeviceReader() const { return UniqueFd(::open(out.c_str(), O_RDONLY | O_NONBLOCK)); }
    // A non-blocking open for writing fails with ENXIO while nobody has the FIFO open for reading,
    // so the backend must have opened PIPE00 first. The reader's open has no such condition.
    UniqueFd DeviceWriter() const { return UniqueFd(::open(in.c_str(), O_WRONLY | O_NONBLOCK)); }

    // Setting the flags to 0 clears O_NONBLOCK, so an empty pipe makes read wait instead of ending
    // the loop with EAGAIN. The loop ends when the last writer closes; with no writer there yet it
    // would end at once with nothing.
    static Bytes ReadAll(int fd) {
        ::fcntl(fd, F_SETFL, 0);
        Bytes all;
        std::uint8_t buffer[4096];
        for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;) {
            all.insert(all.end(), buffer, buffer + count);
        }
        return all;
    }

    testing::TempDir dir;
    std::string out;
    std::string in;
    FifoLinkBackend backend;
    std::stop_source stop;
};

TEST_F(FifoLink, OpenFailsAtOnceWhenNothingIsThere) {
    EXPECT_FALSE(backend.Open(dir.PathOf("gone/PIPE01"), stop.get_token()));
    // Held to the end of the test, so that the last open finds a reader straight away.
    const UniqueFd reader = DeviceReader();
    EXPECT_FALSE(backend.Open(dir.PathOf("PIPE02"), stop.get_token())) << "not a pipe name";
    const auto pipe = backend.Open(out, stop.get_token());
    ASSERT_TRUE(pipe);
    backend.Close(*pipe);
}

// An open of PIPE01 that finds no reader is tried again for FIFO_OPEN_GRACE: a device that opens
// its end within it is found, one that does not is the connect refusal, and a stop ends the wait.
TEST_F(FifoLink, OpenOfTheStreamWaitsItsGraceForTheDevicesReader) {
    enum class Device { OpensLate, NeverOpens, StoppedMeanwhile };
    for (const Device device : {Device::OpensLate, Device::NeverOpens, Device::StoppedMeanwhile}) {
        SCOPED_TRACE(static_cast<int>(device));
        // A stop cannot be taken back, so every pass needs a source of its own.
        std::stop_source openStop;
        std::atomic<pid_t> opening = 0;
        // Taken before the thread starts, so the measured time covers the whole open and the lower
        // bound for NeverOpens holds.
        const auto began = std::chrono::steady_clock::now();
        auto open = std::async(std::launch::async, [&] {
            opening = testing::CurrentThreadId();
            return backend.Open(out, openStop.get_token());
        });
        // Lives outside the branch so that the device's end is still open when the backend tries
        // again.
        UniqueFd reader;
        if (device != Device::NeverOpens) {
            // Acting only after the thread is blocked puts the device's open, or the stop, inside
            // the wait and not ahead of the call. An id of 0 means the thread has not run yet.
            EXPECT_TRUE(testing::WaitUntil(
                [&] { return opening != 0 && testing::ThreadIsBlocked(opening); }));
            if (device == Device::OpensLate) {
                reader = DeviceReader();
            } else {
                openStop.request_stop();
            }
        }
        const OpenResult pipe = open.get();
        const auto took = std::chrono::steady_clock::now() - began;

        if (device == Device::OpensLate) {
            ASSERT_TRUE(pipe);
            backend.Close(*pipe);
        } else {
            ASSERT_FALSE(pipe);
            // A stopped open gives the same refusal as one whose grace ran out; only the time
            // taken tells them apart.
            EXPECT_EQ(pipe.error(), OpenRefusal::NotThere);
        }
        if (device == Device::NeverOpens) {
            EXPECT_GE(took, FIFO_OPEN_GRACE);
        } else {
            EXPECT_LT(took, FIFO_OPEN_GRACE);
        }
    }
}

// A write is done when the device has read it all, as a USB write is when the device took it.
TEST_F(FifoLink, WriteReturnsOnceTheDeviceHasReadEveryByte) {
    // A device whose pipe leaves its folder while its driver holds the reader ends the write as
    // gone, whether the bytes wait in the pipe or more wait for room in it.
    // One that reads everything and closes at once (its download done) took it all.
    enum class Device {
        Reads,
        ReadsAndCloses,
        ClosesUnread,
        StoppedMeanwhile,
        LeavesHeld,
        LeavesHeldWithPipeFull
    };
    for (const Device device :
         {Device::Reads, Device::ReadsAndCloses, Device::ClosesUnread, Device::StoppedMeanwhile,
          Device::LeavesHeld, Device::LeavesHeldWithPipeFull}) {
        SCOPED_TRACE(static_cast<int>(device));
        // The LeavesHeld cases remove the pipe's name, so the pass after one has to make it again.
        if (!std::filesystem::exists(out)) {
            ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
        }
        // Ten bytes fit in the pipe, so that write can only be waiting for them to be read. 1 <<
        // 20 is 1,048,576 bytes, far above the 65,536 a Linux pipe holds by default, so that one
        // waits for room.
        const std::size_t size = device == Device::LeavesHeldWithPipeFull ? 1 << 20 : 10;
        UniqueFd reader = DeviceReader();
        std::stop_source writeStop;
        const auto pipe = backend.Open(out, writeStop.get_token());
        ASSERT_TRUE(pipe);
        std::atomic<pid_t> writing = 0;
        auto write = std::async(std::launch::async, [&] {
            writing = testing::CurrentThreadId();
            return backend.Write(*pipe, testing::PatternBytes(size), writeStop.get_token());
        });
        // The write waits for the device to read the bytes (or for room for more of them).
        EXPECT_TRUE(
            testing::WaitUntil([&] { return writing != 0 && testing::ThreadIsBlocked(writing); }));
        // A zero wait only polls: timeout means the write is still running. This needs
        // std::launch::async, since a deferred call would report deferred instead.
        EXPECT_EQ(write.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        switch (device) {
            case Device::Reads:
            case Device::ReadsAndCloses: {
                std::uint8_t buffer[10];
                EXPECT_EQ(::read(reader.Get(), buffer, sizeof buffer), 10);
                if (device == Device::ReadsAndCloses) {
                    // The pipe is already empty here, so this close must count as success, unlike
                    // the one in ClosesUnread, which leaves ten bytes behind.
                    reader.Reset();
                }
                break;
            }
            case Device::ClosesUnread:
                reader.Reset();
                break;
            case Device::StoppedMeanwhile:
                writeStop.request_stop();
                break;
            case Device::LeavesHeld:
            case Device::LeavesHeldWithPipeFull:
                // Removing the name leaves the open FIFO working between the two descriptors. The
                // reader is still held, so the kernel reports no broken pipe, and the write has to
                // notice that the path is gone.
                std::filesystem::remove(out);
                break;
        }
        EXPECT_EQ(write.wait_for(testing::WAIT_DEADLINE), std::future_status::ready);
        EXPECT_EQ(write.get(), device == Device::Reads || device == Device::ReadsAndCloses);
        backend.Close(*pipe);
    }
}

TEST_F(FifoLink, WriteSendsEveryByteInOrderThroughAFullPipe) {
    const UniqueFd reader = DeviceReader();
    const auto pipe = backend.Open(out, stop.get_token());
    ASSERT_TRUE(pipe);
    // The reader must drain the pipe while the writes run; otherwise the first write would fill it
    // and block for good.
    auto received = std::async(std::launch::async, [&reader] { return ReadAll(reader.Get()); });
    const Bytes first = testing::PatternBytes(1 << 20, 1);
    const Bytes second = testing::PatternBytes(65530, 2);

    backend.Write(*pipe, first, stop.get_token());
    // An empty write must add nothing and must not end the stream: the second block still has to
    // arrive, for 1,048,576 + 65,530 = 1,114,106 bytes in all.
    backend.Write(*pipe, {}, stop.get_token());
    backend.Write(*pipe, second, stop.get_token());
    // Has to come before received.get(), because ReadAll returns only once the last write end is
    // closed.
    backend.Close(*pipe);

    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(testing::DescribeDifference(received.get(), expected), "");
}

TEST_F(FifoLink, ReadGivesWhatCameAndFailsOnceTheDeviceSideIsGone) {
    const auto pipe = backend.Open(in, stop.get_token());
    ASSERT_TRUE(pipe);
    std::uint8_t buffer[3];
    EXPECT_FALSE(backend.Read(*pipe, buffer, stop.get_token())) << "no device has opened PIPE00";

    UniqueFd writer = DeviceWriter();
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_EQ(::write(writer.Get(), "ACKNA", 5), 5);
    // Five bytes wait and the buffer holds three, so this read takes ACK and the next one the
    // remaining two, without waiting to fill the buffer.
    EXPECT_EQ(backend.Read(*pipe, buffer, stop.get_token()), 3u);
    EXPECT_EQ(std::string(buffer, buffer + 3), "ACK");
    EXPECT_EQ(backend.Read(*pipe, buffer, stop.get_token()), 2u);
    // An empty stop token can never be triggered, so only the byte written below can end this
    // read.
    auto late = std::async(std::launch::async, [&] { return backend.Read(*pipe, buffer, {}); });
    ASSERT_EQ(::write(writer.Get(), "K", 1), 1);
    EXPECT_EQ(late.get(), 1u) << "a read waits for the device";

    writer.Reset();
    EXPECT_FALSE(backend.Read(*pipe, buffer, stop.get_token()));
    backend.Close(*pipe);
}

TEST_F(FifoLink, ReadWaitingTakesWhatWaitsAndNeverWaits) {
    const auto pipe = backend.Open(in, stop.get_token());
    ASSERT_TRUE(pipe);
    std::uint8_t buffer[4];
    // Before any writer has come, this gives 0 bytes where Read fails. Gone is reported only after
    // a writer has been there and left, as at the end of this test.
    EXPECT_EQ(backend.ReadWaiting(*pipe, buffer, stop.get_token()), 0u)
        << "no device has opened PIPE00 yet";

    UniqueFd writer = DeviceWriter();
    ASSERT_TRUE(writer.IsOpen());
    EXPECT_EQ(backend.ReadWaiting(*pipe, buffer, stop.get_token()), 0u) << "nothing sent";
    ASSERT_EQ(::write(writer.Get(), "ACKNAK", 6), 6);
    // Six bytes against a buffer of four come out as 4, then 2, then 0 while the writer is still
    // open.
    EXPECT_EQ(backend.ReadWaiting(*pipe, buffer, stop.get_token()), 4u);
    EXPECT_EQ(std::string(buffer, buffer + 4), "ACKN");
    EXPECT_EQ(backend.ReadWaiting(*pipe, buffer, stop.get_token()), 2u);
    EXPECT_EQ(backend.ReadWaiting(*pipe, buffer, stop.get_token()), 0u);

    writer.Reset();
    EXPECT_TRUE(backend.ReadWaiting(*pipe, buffer, stop.get_token()).IsDeviceGone());
    backend.Close(*pipe);
}

// A driver may hold its pipes open while its folder goes: the read ends as gone all the same, and
// what the device sent before it went is taken first.
TEST_F(FifoLink, ReadEndsAsGoneOnceThePipeHasLeftItsFolderThoughItsWriterStays) {
    const std::filesystem::path folder = dir.PathOf("dev0");
    const std::filesystem::path pipePath = folder / "PIPE00";
    const struct {
        const char* what;
        std::function<void()> leave;
    } cases[] = {
        {"folder removed",
         [&] {
             // The pipe goes first because filesystem::remove deletes a folder only when it is
             // empty.
             std::filesystem::remove(pipePath);
             std::filesystem::remove(folder);
         }},
        {"folder moved away", [&] { std::filesystem::rename(folder, dir.PathOf("unplugged")); }},
        {"pipe made anew by another device",
         [&] {
             // The path exists again afterwards, so a check for mere existence would miss the
             // change: the read must tell the new FIFO from the one it opened.
             std::filesystem::remove(pipePath);
             ASSERT_EQ(::mkfifo(pipePath.c_str(), 0600), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left behind. On the first pass neither path exists, which
        // remove_all accepts without error.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(dir.PathOf("unplugged"));
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::mkfifo(pipePath.c_str(), 0600), 0);
        const auto pipe = backend.Open(pipePath, stop.get_token());
        ASSERT_TRUE(pipe);
        // Stays open through both reads, so no end of file can tell the backend that the device
        // went.
        const UniqueFd writer(::open(pipePath.c_str(), O_WRONLY | O_NONBLOCK));
        ASSERT_TRUE(writer.IsOpen());
        ASSERT_EQ(::write(writer.Get(), "ACK", 3), 3);

        c.leave();
        std::stop_source readStop;
        auto read = std::async(std::launch::async, [&] {
            std::uint8_t buffer[8];
            // A statement of its own, so that it surely runs before the second read; the order in
            // which make_pair's arguments are evaluated is unspecified.
            const ReadResult first = backend.Read(*pipe, buffer, readStop.get_token());
            return std::make_pair(first, backend.Read(*pipe, buffer, readStop.get_token()));
        });
        // Noted before the stop is requested. The stop then frees a read that is still waiting, so
        // a failure is reported instead of hanging in read.get().
        const bool ended = read.wait_for(testing::WAIT_DEADLINE) == std::future_status::ready;
        readStop.request_stop();
        const auto [first, second] = read.get();
        EXPECT_TRUE(ended) << "the read waited on after the folder had gone";
        EXPECT_EQ(first, 3u) << "the bytes sent before it went";
        EXPECT_TRUE(second.IsDeviceGone());
        backend.Close(*pipe);
    }
}

TEST_F(FifoLink, WritingToAVanishedDeviceReturnsQuietly) {
    UniqueFd reader = DeviceReader();
    const auto pipe = backend.Open(out, stop.get_token());
    ASSERT_TRUE(pipe);
    reader.Reset();
    // Writing to a FIFO without readers raises SIGPIPE, which by default ends the process, so
    // getting past both writes is the check. The second covers a link that has already met the
    // loss.
    backend.Write(*pipe, testing::PatternBytes(100), stop.get_token());
    backend.Write(*pipe, testing::PatternBytes(100), stop.get_token());
    backend.Close(*pipe);
}

TEST_F(FifoLink, StopEndsABlockedWriteAndABlockedRead) {
    const UniqueFd reader = DeviceReader();
    const UniqueFd writerOfIn = [this] {
        // The device's writer can open only while a reader exists, so this one stands in just long
        // enough. It closes when the lambda returns, after the writer has been opened.
        const UniqueFd keepOpen(::open(in.c_str(), O_RDONLY | O_NONBLOCK));
        return DeviceWriter();
    }();
    const auto outPipe = backend.Open(out, stop.get_token());
    ASSERT_TRUE(outPipe);

    const Bytes megabyte = testing::PatternBytes(1 << 20);
    std::atomic<pid_t> writing = 0;
    auto write = std::async(std::launch::async, [&] {
        writing = testing::CurrentThreadId();
        backend.Write(*outPipe, megabyte, stop.get_token());
    });
    // The pipe fills long before a megabyte; the write is then blocked until the stop.
    EXPECT_TRUE(
        testing::WaitUntil([&] { return writing != 0 && testing::ThreadIsBlocked(writing); }));
    stop.request_stop();
    write.get();
    backend.Close(*outPipe);

    // The fixture's source stays stopped after the write, so the read needs a fresh one to be able
    // to block at all.
    std::stop_source readStop;
    const auto inPipe = backend.Open(in, readStop.get_token());
    ASSERT_TRUE(inPipe);
    const UniqueFd deviceWriter = DeviceWriter();
    std::atomic<pid_t> reading = 0;
    auto read = std::async(std::launch::async, [&] {
        reading = testing::CurrentThreadId();
        std::uint8_t buffer[3];
        // A write end is held and nothing is sent, so the read finds neither bytes nor a missing
        // device and waits until the stop.
        return backend.Read(*inPipe, buffer, readStop.get_token());
    });
    EXPECT_TRUE(
        testing::WaitUntil([&] { return reading != 0 && testing::ThreadIsBlocked(reading); }));
    readStop.request_stop();
    EXPECT_FALSE(read.get());
    backend.Close(*inPipe);
}

}  // namespace
}  // namespace kestrel
