// Simulated devices over real FIFOs, driven by a bare host: the folder layout and its removal,
// download after download, what is kept under --out, vanishing, and stopping mid-download.
#include "sim/simulated_devices.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/constants.h"
#include "host_stream.h"
#include "posix/unique_fd.h"
#include "sim/received_files.h"
#include "tests/support/done.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace kestrel::sim {
namespace {

using kestrel::testing::Bytes;
using kestrel::testing::PatternBytes;
using kestrel::testing::WaitUntil;
using ::testing::ElementsAre;
using testing::HostStream;

// Goes into every simulator here through Options().
constexpr double PACE = 0.01;

// The host's side, with nothing of the engine: open, write the stream, read the replies.
class BareHost {
public:
    // Opening a FIFO for writing without blocking fails when nobody has it open for reading, so
    // m_out opens only if the device is already listening. The reading end opens without a writer.
    // Neither call can hang the test.
    explicit BareHost(const std::filesystem::path& device)
        : m_out(::open((device / PIPE_OUT_NAME).c_str(), O_WRONLY | O_NONBLOCK)),
          m_in(::open((device / PIPE_IN_NAME).c_str(), O_RDONLY | O_NONBLOCK)) {}

    // True only when the device was already reading its pipe as the host opened it; a test checks
    // this before it writes.
    bool Opened() const { return m_out.IsOpen() && m_in.IsOpen(); }
    // Clears O_NONBLOCK first, so that a full pipe makes the write wait for the device instead of
    // failing. The function returns nothing because ASSERT_GT needs that; a failed assertion
    // leaves this function only, and the calling test goes on.
    void Write(const Bytes& bytes) {
        ::fcntl(m_out.Get(), F_SETFL, 0);
        std::size_t done = 0;
        while (done < bytes.size()) {
            // One write may take only part of the bytes, so the next starts where it stopped.
            const auto written = ::write(m_out.Get(), bytes.data() + done, bytes.size() - done);
            ASSERT_GT(written, 0);
            done += static_cast<std::size_t>(written);
        }
    }
    // Reads until count bytes came, as a host does: a device that is not (yet) there is asked
    // again. Gives up after a generous while, so that a broken device fails the test, not hangs it.
    std::string Read(std::size_t count) {
        std::string received;
        // An empty pipe gives -1 and a pipe without a writer gives 0; both count as nothing yet
        // and are tried again. The size asked for shrinks with what has come, so bytes after count
        // stay in the pipe for the next call. If the wait gives up, the caller gets the shorter
        // text and its comparison shows it.
        WaitUntil([&] {
            char buffer[16];
            const auto got =
                ::read(m_in.Get(), buffer, std::min(sizeof buffer, count - received.size()));
            if (got > 0) {
                received.append(buffer, static_cast<std::size_t>(got));
            }
            return received.size() >= count;
        });
        return received;
    }
    // One read: 0 when nobody writes PIPE00 any more.
    long ReadOnce() {
        char buffer[16];
        // The descriptor is still non-blocking, so a device that is there but silent gives -1,
        // which keeps 0 for the case where the writing side has closed.
        return ::read(m_in.Get(), buffer, sizeof buffer);
    }
    void Close() {
        m_out.Reset();
        m_in.Reset();
    }

private:
    UniqueFd m_out;
    UniqueFd m_in;
};

SimulatorOptions Options(std::optional<std::filesystem::path> out = std::nullopt) {
    SimulatorOptions options;
    options.pace = PACE;
    // Without a folder outDir stays unset.
    if (out) {
        options.outDir = out->string();
    }
    return options;
}

// A missing file gives no lines, and a line that is not whole JSON throws and so fails the test.
std::vector<nlohmann::json> LogLines(const std::filesystem::path& file) {
    std::ifstream log(file);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

Bytes FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The stream buffer iterator takes the bytes as they are, with no skipping of white space; a
    // missing file gives no bytes.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool IsFifo(const std::filesystem::path& path) {
    // The keyword struct is needed because stat is also the name of the function called below.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST(SimulatedDevices, LayOutTheirFoldersAndRemoveThemWhenTheyEnd) {
    const kestrel::testing::TempDir scratch;
    const auto root = scratch.Path() / "root";
    const auto classFolder = root / DEVICE_INTERFACE_CLASS;
    {
        // The options are built in a lambda called on the spot so that devices can be const. The
        // enclosing block ends the simulator before the folders are looked for again.
        const SimulatedDevices devices(root.string(), [] {
            auto options = Options();
            options.count = 3;
            return options;
        }());
        EXPECT_TRUE(kestrel::testing::Done(devices.Started()));
        EXPECT_THAT(devices.DevicePaths(),
                    ElementsAre((classFolder / "dev0").string(), (classFolder / "dev1").string(),
                                (classFolder / "dev2").string()));
        for (const auto& path : devices.DevicePaths()) {
            EXPECT_TRUE(IsFifo(std::filesystem::path(path) / "PIPE01"));
            EXPECT_TRUE(IsFifo(std::filesystem::path(path) / "PIPE00"));
        }
    }
    // The simulator made the root itself here, so the root goes too.
    EXPECT_FALSE(std::filesystem::exists(root));

    // Now the root exists beforehand with something in it, so only the class folder may be
    // removed.
    std::filesystem::create_directories(root / "keep");
    { const SimulatedDevices devices(root.string(), Options()); }
    EXPECT_TRUE(std::filesystem::exists(root / "keep"));
    EXPECT_FALSE(std::filesystem::exists(classFolder));
}

TEST(SimulatedDevices, TakeOverTheFoldersAKilledSimulatorLeftAndRemoveThemWhenTheyEnd) {
    const kestrel::testing::TempDir scratch;
    const auto root = scratch.Path() / "root";
    const auto classFolder = root / DEVICE_INTERFACE_CLASS;
    // What a simulator of four devices leaves when it is killed: dev1 half made.
    for (const char* device : {"dev0", "dev2", "dev3"}) {
        std::filesystem::create_directories(classFolder / device);
        ASSERT_EQ(::mkfifo((classFolder / device / PIPE_OUT_NAME).c_str(), 0660), 0);
        ASSERT_EQ(::mkfifo((classFolder / device / PIPE_IN_NAME).c_str(), 0660), 0);
    }
    // A folder without its pipes, as if the simulator had been killed between the two steps.
    std::filesystem::create_directories(classFolder / "dev1");
    {
        auto options = Options();
        // Two devices cover dev0 and dev1 only; dev2 and dev3 lie outside the count.
        options.count = 2;
        const SimulatedDevices devices(root.string(), options);
        ASSERT_TRUE(kestrel::testing::Done(devices.Started()));
        BareHost host(classFolder / "dev0");
        ASSERT_TRUE(host.Opened());
        // A whole download shows that dev0 is really served over the folder it found, not merely
        // listed.
        host.Write(HostStream(1).PlainGroup("a", PatternBytes(10, 1)).Stream());
        EXPECT_EQ(host.Read(3), "ACK");
    }
    EXPECT_FALSE(std::filesystem::exists(classFolder / "dev0"));
    EXPECT_FALSE(std::filesystem::exists(classFolder / "dev1"));
    EXPECT_TRUE(IsFifo(classFolder / "dev2" / PIPE_OUT_NAME)) << "not of its count: left alone";
    EXPECT_TRUE(std::filesystem::exists(root)) << "made by someone else";
}

TEST(SimulatedDevices, RefuseToStartWhenWhatTheyReceiveCannotBeKept) {
    const kestrel::testing::TempDir scratch;
    // The temporary stream closes at the end of this statement, so the file is there before the
    // loop. A plain file cannot serve as the folder, nor as the parent of one.
    std::ofstream(scratch.Path() / "file") << "x";
    for (const char* out : {"file", "file/below"}) {
        SCOPED_TRACE(out);
        const SimulatedDevices devices((scratch.Path() / "root").string(),
                                       Options(scratch.Path() / out));
        ASSERT_FALSE(devices.Started());
        EXPECT_THAT(devices.Started().error(),
                    ::testing::HasSubstr("cannot keep what the devices receive in " +
                                         (scratch.Path() / out).string()));
        EXPECT_TRUE(devices.DevicePaths().empty());
        EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "root")) << "nothing was made";
    }
}

TEST(SimulatedDevices, ServeDownloadAfterDownloadAndKeepTheLastOnesFiles) {
    const kestrel::testing::TempDir scratch;
    const auto out = scratch.Path() / "out";
    auto options = Options(out);
    // Groups count from 0, so the first group is answered ACK and the second NAK.
    options.faults.nakGroup = 1;
    const SimulatedDevices devices((scratch.Path() / "root").string(), options);
    const std::filesystem::path device = devices.DevicePaths().at(0);
    // More than the 65536 bytes a Linux pipe holds by default, so the host can finish only while
    // the device reads.
    const Bytes first = PatternBytes(70000, 1);
    const Bytes second = PatternBytes(3, 2);

    for (int download = 0; download < 3; ++download) {
        SCOPED_TRACE(download);
        BareHost host(device);
        ASSERT_TRUE(host.Opened()) << "the device must be there at once for every download";
        // Two files are announced but only the first is sent, so the device goes on waiting for
        // the second after its ACK.
        host.Write(HostStream(2).PlainGroup("first.bin", first).Stream());
        EXPECT_EQ(host.Read(3), "ACK");
        // Built as a stream of its own, then stripped of its first 8 bytes, the header and the
        // file count, so that it continues the download already begun.
        Bytes group = HostStream(1).PlainGroup("a/b", second).Stream();
        group.erase(group.begin(), group.begin() + 8);
        host.Write(group);
        EXPECT_EQ(host.Read(3), "NAK");
        host.Close();
    }
    // Three downloads wrote this name, and it holds 70000 bytes, not 210000: a new download
    // replaces the file. It is read without waiting, so the test relies on the files being
    // complete once the last reply has come.
    EXPECT_EQ(FileBytes(out / "dev0" / "00_first.bin"), first);
    // The slash in "a/b" became an underscore, so a name from the host cannot lead into another
    // folder.
    EXPECT_EQ(FileBytes(out / "dev0" / "01_a_b"), second);

    const auto lines = LogLines(out / "dev0" / "log.jsonl");
    // Unlike the files, the log grows from download to download: three downloads of two groups
    // make six lines.
    ASSERT_EQ(lines.size(), 6u);
    const auto& nak = lines[5];
    // Sessions count from 1, while groups count from 0.
    EXPECT_EQ(nak["session"], 3);
    EXPECT_EQ(nak["group"], 1);
    EXPECT_EQ(nak["name"], "a/b");
    EXPECT_EQ(nak["length"], 3);
    // The data arrived whole, so the NAK comes from the chosen fault and not from a wrong
    // checksum.
    EXPECT_EQ(nak["checksumReceived"], nak["checksumComputed"]);
    EXPECT_EQ(nak["reply"], "NAK");
    EXPECT_EQ(nak["complete"], true);
    EXPECT_THAT(nak["files"], ElementsAre("01_a_b"));
    EXPECT_TRUE(nak["start"].is_string() && nak["end"].is_string());
}

TEST(SimulatedDevices, AVanishingDeviceLeavesNothingBehindAndTheHostSeesItGo) {
    const kestrel::testing::TempDir scratch;
    auto options = Options(scratch.Path() / "out");
    options.faults.vanishAfter = 1000;
    const SimulatedDevices devices((scratch.Path() / "root").string(), options);
    const std::filesystem::path device = devices.DevicePaths().at(0);
    const Bytes data = PatternBytes(5000, 1);

    BareHost host(device);
    ASSERT_TRUE(host.Opened());
    const Bytes stream = HostStream(1).PlainGroup("big", data).Stream();
    // 8 bytes of header and file count, 36 of name and length, then 1000 of data. The limit counts
    // data only: if it counted the whole stream, the file would hold 1000 - 44 = 956 bytes.
    host.Write(Bytes(stream.begin(), stream.begin() + 8 + 36 + 1000));
    ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(device); }));
    // The host still holds its ends open after the folder is gone, so it can read the end of the
    // stream from a pipe that has no name any more.
    EXPECT_EQ(host.ReadOnce(), 0) << "the device side has closed";
    EXPECT_EQ(FileBytes(scratch.Path() / "out" / "dev0" / "00_big"),
              Bytes(data.begin(), data.begin() + 1000));
    // A group cut short is still logged, as one line marked incomplete.
    const auto lines = LogLines(scratch.Path() / "out" / "dev0" / "log.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["complete"], false);
}

TEST(SimulatedDevices, EndWhileAHostWaitsForAnAnswerThatNeverComes) {
    const kestrel::testing::TempDir scratch;
    const auto log = scratch.Path() / "out" / "dev0" / "log.jsonl";
    auto options = Options(scratch.Path() / "out");
    options.faults.silent = true;
    // Held by pointer so that the test can end the simulator while the host is still connected.
    auto devices = std::make_unique<SimulatedDevices>((scratch.Path() / "root").string(), options);
    BareHost host(devices->DevicePaths().at(0));
    ASSERT_TRUE(host.Opened());
    host.Write(HostStream(1).PlainGroup("a", PatternBytes(10, 1)).Stream());
    // The log appears once the group has been received, so the stop comes while the host waits for
    // its reply.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(log); }));
    // Must return although the host keeps both pipes open. The log is read only afterwards, since
    // its mere existence does not prove that the line is complete.
    devices.reset();
    EXPECT_EQ(LogLines(log).at(0)["reply"], "");
    EXPECT_EQ(host.ReadOnce(), 0);
}

// What the simulator tells after the start, each with when it was told.
class Notices {
public:
    // The function keeps a pointer to this object, so a Notices must outlive the simulator; the
    // tests declare it first, which destroys it last. The lock lets a test poll Texts() while
    // notices are still being added.
    DeviceNotice Sink() {
        return [this](const std::string& text) {
            const std::lock_guard lock(m_mutex);
            m_told.push_back({text, std::chrono::steady_clock::now()});
        };
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::string> Texts() const {
        const std::lock_guard lock(m_mutex);
        std::vector<std::string> texts;
        for (const auto& told : m_told) {
            texts.push_back(told.first);
        }
        return texts;
    }
    std::chrono::steady_clock::time_point When(std::size_t index) const {
        const std::lock_guard lock(m_mutex);
        return m_told.at(index).second;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> m_told;
};

constexpr std::chrono::milliseconds ARRIVAL{50};

TEST(SimulatedDevices, ArriveOneAtATimeAtTheirPaceUpToTheCount) {
    const kestrel::testing::TempDir scratch;
    const auto classFolder = scratch.Path() / "root" / DEVICE_INTERFACE_CLASS;
    auto options = Options();
    options.count = 3;
    options.arriveEvery = ARRIVAL;
    Notices notices;
    // Taken before the simulator is built, so its own start cannot be earlier and the lower bounds
    // below hold.
    const auto start = std::chrono::steady_clock::now();
    const SimulatedDevices devices((scratch.Path() / "root").string(), options, notices.Sink());
    ASSERT_TRUE(kestrel::testing::Done(devices.Started()));
    EXPECT_TRUE(IsFifo(classFolder / "dev0" / PIPE_OUT_NAME)) << "the first is there at start";

    // Three devices give two notices, because the one present at the start is not announced.
    ASSERT_TRUE(WaitUntil([&] { return notices.Texts().size() == 2; }));
    EXPECT_THAT(notices.Texts(), ElementsAre("arrived " + (classFolder / "dev1").string(),
                                             "arrived " + (classFolder / "dev2").string()));
    for (std::size_t device = 1; device <= 2; ++device) {
        // dev1 may come no sooner than 50 ms after the start and dev2 no sooner than 100 ms. There
        // is no upper bound, so a slow machine does not fail the test. The pace of 0.01 must not
        // shorten these times.
        EXPECT_GE(notices.When(device - 1), start + static_cast<int>(device) * ARRIVAL);
    }
    EXPECT_THAT(devices.DevicePaths(),
                ElementsAre((classFolder / "dev0").string(), (classFolder / "dev1").string(),
                            (classFolder / "dev2").string()));
}

// A whole download, or a host that closes in the middle of one, makes the device leave, and a
// device of a new name takes its place.
TEST(SimulatedDevices, LeaveAfterTheirDownloadAndNewOnesArriveInTheirPlace) {
    const kestrel::testing::TempDir scratch;
    const auto classFolder = scratch.Path() / "root" / DEVICE_INTERFACE_CLASS;
    auto options = Options();
    // The count stays at its default of 1, so a new device can come only when the present one has
    // left.
    options.arriveEvery = ARRIVAL;
    options.leaveAfterDownload = true;
    Notices notices;
    const SimulatedDevices devices((scratch.Path() / "root").string(), options, notices.Sink());
    ASSERT_TRUE(kestrel::testing::Done(devices.Started()));
    const Bytes stream = HostStream(1).PlainGroup("a", PatternBytes(100, 1)).Stream();
    const auto device = [&](int index) { return classFolder / ("dev" + std::to_string(index)); };

    {
        BareHost host(device(0));
        ASSERT_TRUE(host.Opened());
        host.Write(stream);
        EXPECT_EQ(host.Read(3), "ACK");
        // Waited for while the host is still open: a finished download is enough to make the
        // device leave, without the host closing.
        ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(device(0)); }));
    }
    // Told once it listens: its folder can be there a moment before.
    ASSERT_TRUE(WaitUntil([&] { return notices.Texts().size() == 2; }));
    {
        BareHost host(device(1));
        ASSERT_TRUE(host.Opened());
        // 20 bytes end 12 bytes into the 36 of name and length. The host closes at the end of this
        // block, in the middle of the download.
        host.Write(Bytes(stream.begin(), stream.begin() + 20));
    }
    ASSERT_TRUE(WaitUntil([&] { return notices.Texts().size() == 4; }));
    EXPECT_TRUE(IsFifo(device(2) / PIPE_OUT_NAME));
    EXPECT_FALSE(std::filesystem::exists(device(1)));
    // A device that has left is no longer listed, and its number is not given out again: the third
    // is dev2, not dev0.
    EXPECT_THAT(devices.DevicePaths(), ElementsAre(device(2).string()));
    EXPECT_THAT(notices.Texts(),
                ElementsAre("left " + device(0).string(), "arrived " + device(1).string(),
                            "left " + device(1).string(), "arrived " + device(2).string()));
}

TEST(ReceivedFileName, NamesFilesByGroupAndImageSafely) {
    ReceivedGroup plain;
    plain.index = 7;
    plain.name = "../a.bin";
    // The index is padded to two digits and the slash replaced, so "../a.bin" stays one name
    // inside the folder.
    EXPECT_EQ(ReceivedFileName(plain, 0), "07_.._a.bin");

    ReceivedGroup chain;
    chain.index = 12;
    chain.name = "chain.lst";
    // An image of a chain adds its number and region name. The second region name alone is longer
    // than the 255 bytes Linux allows for a file name.
    chain.regionNames = {"boot", std::string(260, 'r')};
    EXPECT_EQ(ReceivedFileName(chain, 0), "12_chain.lst.0_boot");
    const std::string longName = ReceivedFileName(chain, 1);
    // The 15 characters of "12_chain.lst.1_" and 260 of region name make 275, cut to 255. The cut
    // falls at the end, so the group and image numbers that tell files apart remain.
    EXPECT_EQ(longName.size(), 255u);
    EXPECT_TRUE(longName.starts_with("12_chain.lst.1_rrr"));
}

}  // namespace
}  // namespace kestrel::sim
