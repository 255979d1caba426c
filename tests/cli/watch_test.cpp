// kestrel-cli --watch against the simulator: arrival scripts, and the unit records each leaves.
#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "cli_bench.h"
#include "engine/constants.h"
#include "engine/reversible_text.h"
#include "posix/unique_fd.h"
#include "report/unit_record.h"
#include "tests/support/done.h"
#include "tests/support/stalling_reader.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

constexpr auto DEADLINE = std::chrono::seconds(30);
constexpr std::size_t IMAGE_SIZE = 3 * CHUNK_SIZE;

// What the test does once standard error holds a text.
enum class Act {
    Interrupt,
    Terminate,
    // The image is written anew, longer: a file the watch checked is no longer what it was.
    RewriteImage,
    // dev0's folder leaves the class folder and comes back: the same device, plugged in again.
    ReplugDev0,
    // The simulator ends and takes its device root with it; then it starts again, making it anew.
    RemoveRoot,
    RestartDevices,
};

struct Step {
    const char* waitFor;
    Act act;
};

struct Unit {
    std::string port;
    bool ok;
    auto operator<=>(const Unit&) const = default;
};

struct WatchCase {
    const char* what;
    int devices;
    std::optional<double> arriveEvery;
    bool leaveAfterDownload;
    sim::BootLoaderFaults faults;
    int programMs;
    std::vector<std::string> args;
    std::vector<Step> steps;
    int exitStatus;
    // In any order: downloads run side by side.
    std::vector<Unit> units;
    // Each said exactly once on standard error.
    std::vector<std::string> saidOnce;
};

class WatchTest : public CliBench {
protected:
    void StartLine(const WatchCase& c) {
        sim::SimulatorOptions options;
        options.count = c.devices;
        if (c.arriveEvery) {
            options.arriveEvery = std::chrono::duration<double>(*c.arriveEvery);
        }
        options.leaveAfterDownload = c.leaveAfterDownload;
        options.programMs = c.programMs;
        options.faults = c.faults;
        options.pace = PACE;
        devices.reset();
        devices = std::make_unique<sim::SimulatedDevices>(root, options);
        ASSERT_TRUE(Done(devices->Started()));
        line = options;
    }

    void Do(Act act) {
        const std::filesystem::path device =
            std::filesystem::path(root) / std::string(DEVICE_INTERFACE_CLASS) / "dev0";
        switch (act) {
            case Act::Interrupt:
            case Act::Terminate:
                return;
            case Act::RewriteImage:
                dir.Write("images/a.bin", PatternBytes(IMAGE_SIZE + 1, 7));
                return;
            case Act::ReplugDev0:
                std::filesystem::rename(device, std::filesystem::path(root) / "unplugged");
                std::filesystem::rename(std::filesystem::path(root) / "unplugged", device);
                return;
            case Act::RemoveRoot:
                devices.reset();
                std::filesystem::remove_all(root);
                return;
            case Act::RestartDevices:
                devices = std::make_unique<sim::SimulatedDevices>(root, line);
                ASSERT_TRUE(Done(devices->Started()));
                return;
        }
    }

    // What the line's simulator was started with.
    sim::SimulatorOptions line;
};

std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(json::parse(line, nullptr, false));
    }
    return lines;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The place a record on port names: its name in the arguments' --ports, else the port itself.
std::string PlaceIn(const std::vector<std::string>& args, const std::string& port) {
    const auto ports = std::find(args.begin(), args.end(), "--ports");
    if (ports == args.end()) {
        return port;
    }
    std::istringstream entries(*std::next(ports));
    for (std::string entry; std::getline(entries, entry, ',');) {
        if (entry.ends_with("=" + port)) {
            return entry.substr(0, entry.size() - port.size() - 1);
        }
    }
    return port;
}

TEST_F(WatchTest, EachDeviceIsOneUnitPerAttachmentWithItsRecord) {
    // Slow enough at the bench's pace that downloads overlap: about 0.3 s of programming.
    constexpr int SLOW = 30000;
    const WatchCase cases[] = {
        {"devices arriving while others download, up to --count",
         3,
         0.05,
         true,
         {},
         SLOW,
         {"--count", "6", "--station", "bench-7"},
         {},
         0,
         {{"dev0", true},
          {"dev1", true},
          {"dev2", true},
          {"dev3", true},
          {"dev4", true},
          {"dev5", true}},
         {}},
        {"a device that leaves and comes back is a new unit",
         1,
         std::nullopt,
         false,
         {},
         sim::DEFAULT_PROGRAM_MS,
         {"--count", "2"},
         {{"unit=1 ", Act::ReplugDev0}},
         0,
         {{"dev0", true}, {"dev0", true}},
         {}},
        {"a device on an unlisted port is left alone and said once",
         2,
         std::nullopt,
         false,
         {},
         sim::DEFAULT_PROGRAM_MS,
         {"--ports", "dev1", "--count", "1"},
         {},
         0,
         {{"dev1", true}},
         {"left alone: "}},
        {"a device that vanishes mid-file is a connect error",
         1,
         std::nullopt,
         false,
         VanishAfter(CHUNK_SIZE),
         sim::DEFAULT_PROGRAM_MS,
         {"--count", "1"},
         {},
         1,
         {{"dev0", false}},
         {"] dev0: 0 passed, 1 failed (last: "}},
        {"a device root removed and made again is watched again, its going said once",
         1,
         std::nullopt,
         false,
         {},
         sim::DEFAULT_PROGRAM_MS,
         {"--count", "2"},
         {{"unit=1 ", Act::RemoveRoot}, {"has gone", Act::RestartDevices}},
         0,
         {{"dev0", true}, {"dev0", true}},
         {"warning: The device root " + root +
          " has gone: its devices are taken again once it is made again."}},
        {"an image rewritten mid-watch: no device is taken after it",
         1,
         std::nullopt,
         false,
         {},
         sim::DEFAULT_PROGRAM_MS,
         {},
         {{"unit=1 ", Act::RewriteImage}, {"unit=1 ", Act::ReplugDev0}},
         1,
         {{"dev0", true}},
         {"changed after it was checked"}},
        {"one Ctrl-C takes no more devices and lets the running download end",
         1,
         std::nullopt,
         false,
         {},
         SLOW,
         {},
         {{"port dev0: Programming to Flash...", Act::Interrupt}},
         0,
         {{"dev0", true}},
         {"no more devices are taken; 1 download still running"}},
        {"one Ctrl-C once --count has been reached still lets the running download end",
         1,
         std::nullopt,
         false,
         {},
         SLOW,
         {"--count", "1"},
         {{"port dev0: Programming to Flash...", Act::Interrupt}},
         0,
         {{"dev0", true}},
         {"no more devices are taken; 1 download still running"}},
        {"a second Ctrl-C stops the downloads at once",
         1,
         std::nullopt,
         false,
         Silent(),
         sim::DEFAULT_PROGRAM_MS,
         {},
         {{"port dev0: Programming to Flash...", Act::Interrupt},
          {"still running", Act::Interrupt}},
         130,
         {{"dev0", false}},
         {}},
        {"SIGTERM after a Ctrl-C stops the downloads with its own status",
         1,
         std::nullopt,
         false,
         Silent(),
         sim::DEFAULT_PROGRAM_MS,
         {},
         {{"port dev0: Programming to Flash...", Act::Interrupt},
          {"still running", Act::Terminate}},
         143,
         {{"dev0", false}},
         {}},
        {"a ninth device waits for a free place",
         MAX_DEVICES + 1,
         std::nullopt,
         false,
         {},
         SLOW,
         {"--count", "9"},
         {},
         0,
         {{"dev0", true},
          {"dev1", true},
          {"dev2", true},
          {"dev3", true},
          {"dev4", true},
          {"dev5", true},
          {"dev6", true},
          {"dev7", true},
          {"dev8", true}},
         {"(port dev8) waits for a free place"}},
        {"named places: the records, the lines and the closing summary name them",
         2,
         std::nullopt,
         false,
         {},
         sim::DEFAULT_PROGRAM_MS,
         {"--ports", "B 2=dev1,dev0", "--count", "2"},
         {},
         0,
         {{"dev0", true}, {"dev1", true}},
         {"B 2 (port dev1): Send Image ...", "] B 2: 1 passed, 0 failed\n",
          "] dev0: 1 passed, 0 failed\n"}},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartLine(c);
        const std::string image = WriteImage("a.bin", PatternBytes(IMAGE_SIZE));
        std::vector<std::string> args = {"--watch"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(image);
        CliProcess cli(ArgsWith(args));
        for (const Step& step : c.steps) {
            ASSERT_TRUE(cli.WaitForError(step.waitFor, DEADLINE)) << step.waitFor;
            if (step.act == Act::Interrupt || step.act == Act::Terminate) {
                cli.Signal(step.act == Act::Interrupt ? SIGINT : SIGTERM);
            }
            Do(step.act);
        }
        const CliOutcome outcome = cli.Finish();

        ASSERT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
        const std::vector<json> records = JsonLines(outcome.out);
        std::vector<Unit> units;
        std::set<int> numbers;
        for (const json& record : records) {
            ASSERT_TRUE(record.is_object()) << outcome.out;
            units.push_back({record.at("port"), record.at("ok")});
            numbers.insert(record.at("unit").get<int>());
            EXPECT_EQ(record.at("images").at(0).at("path"), image);
            EXPECT_EQ(record.at("images").at(0).at("size"), IMAGE_SIZE);
            EXPECT_TRUE(record.at("startedAt").is_string());
            EXPECT_TRUE(record.at("endedAt").is_string());
            EXPECT_EQ(record.at("program"), "kestrel-cli");
            EXPECT_EQ(record.at("place"), PlaceIn(c.args, record.at("port")));
            EXPECT_EQ(record.at("interrupted"), c.exitStatus > 128);
            // Its line on standard error says the same.
            EXPECT_THAT(outcome.err,
                        HasSubstr(fmt::format("unit={} port={} serial=- result={} bytes={}",
                                              record.at("unit").get<int>(),
                                              record.at("port").get<std::string>(),
                                              record.at("ok").get<bool>() ? "ok" : "FAILED",
                                              record.at("bytesSent").get<std::uint64_t>())));
        }
        EXPECT_EQ(numbers.size(), records.size()) << "a unit number twice";
        std::sort(units.begin(), units.end());
        std::vector<Unit> expected = c.units;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(units, expected);
        for (const std::string& said : c.saidOnce) {
            EXPECT_EQ(Occurrences(outcome.err, said), 1u) << said << "\n" << outcome.err;
        }
        const auto station = std::find(c.args.begin(), c.args.end(), "--station");
        for (const json& record : records) {
            EXPECT_EQ(record.at("station"),
                      station != c.args.end() ? *std::next(station) : report::HostName());
            if (!record.at("ok").get<bool>() && c.exitStatus == 1) {
                EXPECT_EQ(record.at("finalState").at("text"), "Connect Error !");
            }
        }
    }
}

// A device that takes no data, its pipes open, then leaves: only its departure can end the
// host's write, and it does so at once, as a connect error.
TEST_F(WatchTest, ADeviceUnpluggedWhileTheHostWaitsToWriteIsStoppedAtOnce) {
    const std::filesystem::path classFolder =
        std::filesystem::path(root) / std::string(DEVICE_INTERFACE_CLASS);
    const std::filesystem::path staging = std::filesystem::path(root) / "staging";
    std::filesystem::create_directories(staging);
    std::filesystem::create_directories(classFolder);
    for (const std::string_view pipe : {PIPE_OUT_NAME, PIPE_IN_NAME}) {
        ASSERT_EQ(::mkfifo((staging / std::string(pipe)).c_str(), 0600), 0);
    }
    const UniqueFd stream(
        ::open((staging / std::string(PIPE_OUT_NAME)).c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(stream.IsOpen());
    // It takes the opening of the file and the first bytes of its data, and then no more.
    const StallingReader stalling(stream.Get(), 4 + 4 + NAME_FIELD_SIZE + 4 + 1000);
    std::filesystem::rename(staging, classFolder / "dev0");
    CliProcess cli(
        ArgsWith({"--watch", "--count", "1", WriteImage("a.bin", PatternBytes(4 * CHUNK_SIZE))}));
    // The host's write of the first chunk waits for the device to read it.
    ASSERT_TRUE(cli.WaitForError("port dev0: Send Image ...", DEADLINE));
    std::filesystem::rename(classFolder / "dev0", std::filesystem::path(root) / "unplugged");
    const CliOutcome outcome = cli.Finish(DEADLINE);

    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    EXPECT_THAT(outcome.err,
                HasSubstr("port dev0: the device went away; its download was stopped"));
    const std::vector<json> records = JsonLines(outcome.out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("finalState").at("text"), "Connect Error !");
    EXPECT_LT(records[0].at("bytesSent").get<std::uint64_t>(), 4 * CHUNK_SIZE);
}

// Appended after what the file held, a line each; never into an image.
TEST_F(WatchTest, RecordsAreAppendedToTheirFileALineEach) {
    StartDevices(2);
    const std::string image = WriteImage("a.bin", PatternBytes(100));
    const std::string records = dir.PathOf("units.jsonl");
    const std::string earlier = R"({"unit":1,"station":"earlier"})";
    dir.Write("units.jsonl", std::vector<std::uint8_t>(earlier.begin(), earlier.end()));
    const std::vector<std::string> common = {
        "--device-root",        root,      "--no-usb", "--pace",
        std::string(PACE_TEXT), "--watch", "--count",  "2"};
    std::vector<std::string> intoImage = common;
    intoImage.insert(intoImage.end(), {"--json", image, image});
    const CliOutcome refused = RunCli(intoImage);
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_THAT(refused.err, HasSubstr("which it would append to"));
    EXPECT_EQ(ReadWholeFile(image).size(), 100u);

    std::vector<std::string> intoRecords = common;
    intoRecords.insert(intoRecords.end(), {"--json", records, image});
    const CliOutcome outcome = RunCli(intoRecords);

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    const std::vector<json> lines = JsonLines(ReadWholeFile(records));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], json::parse(earlier));
    std::set<std::string> ports;
    for (std::size_t line = 1; line < lines.size(); ++line) {
        ports.insert(lines[line].at("port").get<std::string>());
    }
    EXPECT_EQ(ports, (std::set<std::string>{"dev0", "dev1"}));
    // Standard output holds the unit lines when the records go to a file.
    EXPECT_EQ(Occurrences(outcome.out, "result=ok"), 2u);
}

// A device's folder name is the driver's, any bytes: it is shown, never obeyed, and kept whole.
TEST_F(WatchTest, DeviceNamesOfAnyBytesNeverForgeALineAndStayApartInTheRecords) {
    const std::string forged = "evil\nunit=99 port=x result=ok\x1B[2K";
    const struct {
        std::string name;
        // As the unit line's port= shows it.
        std::string shown;
    } cases[] = {
        {forged, R"("evil\x0Aunit=99 port=x result=ok\x1B[2K")"},
        {"tab\there", R"("tab\x09here")"},
        {"\xFF.bin", R"("\xFF.bin")"},
        {"\xFE.bin", R"("\xFE.bin")"},
    };
    StartDevices(static_cast<int>(std::size(cases)));
    // The bench's class folder holds links under those names to the simulated devices.
    const std::string bench = dir.PathOf("bench");
    const std::filesystem::path classFolder =
        std::filesystem::path(bench) / std::string(DEVICE_INTERFACE_CLASS);
    std::filesystem::create_directories(classFolder);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        std::filesystem::create_directory_symlink(std::filesystem::path(root) /
                                                      std::string(DEVICE_INTERFACE_CLASS) /
                                                      ("dev" + std::to_string(k)),
                                                  classFolder / cases[k].name);
    }
    const std::string records = dir.PathOf("units.jsonl");

    const CliOutcome outcome =
        RunCli({"--device-root", bench, "--no-usb", "--pace", std::string(PACE_TEXT), "--watch",
                "--count", std::to_string(std::size(cases)), "--json", records,
                WriteImage("a.bin", PatternBytes(100))});

    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    std::set<std::string> shownPorts;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("unit=") && !line.starts_with("unit=99")) << line;
        const auto port = line.find(" port=");
        const auto serial = line.find(" serial=");
        ASSERT_TRUE(port != std::string::npos && serial != std::string::npos) << line;
        shownPorts.insert(line.substr(port + 6, serial - port - 6));
    }
    std::set<std::string> expectedShown;
    std::set<std::string> expectedNames;
    for (const auto& c : cases) {
        expectedShown.insert(c.shown);
        expectedNames.insert(c.name);
    }
    EXPECT_EQ(shownPorts, expectedShown);
    // Progress lines too: no byte of a name is obeyed, and no line is begun by one.
    EXPECT_EQ(outcome.err.find('\x1B'), std::string::npos);
    EXPECT_EQ(outcome.err.find("\nunit=99"), std::string::npos);
    EXPECT_THAT(outcome.err, HasSubstr(R"(port evil\x0Aunit=99 port=x result=ok\x1B[2K: )"));
    std::set<std::string> recordedNames;
    for (const json& record : JsonLines(ReadWholeFile(records))) {
        ASSERT_TRUE(record.is_object()) << "a record that is no JSON";
        recordedNames.insert(OriginalBytes(record.at("port").get<std::string>()));
    }
    EXPECT_EQ(recordedNames, expectedNames);
}

}  // namespace
}  // namespace kestrel::testing
