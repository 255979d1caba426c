// Whole downloads through the window to simulated devices over the file form's FIFOs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "device/device_access.h"
#include "device/port_list.h"
#include "engine/real_pacer.h"
#include "sim/simulated_devices.h"
#include "tests/support/done.h"
#include "tests/support/fifo_rescue.h"
#include "tests/support/spawn_program.h"
#include "tests/support/temp_dir.h"
#include "ui/kestrel_dlg.h"
#include "ui/resource_ids.h"
#include "ui/row_result_look.h"
#include "window_fixture.h"

namespace kestrel::test {
namespace {

// Drives the window through whole downloads to simulated devices and checks three results against
// each other: the texts the window shows, the bytes each device stored, and the JSON lines of the
// run log. A case calls Start, puts files into slots and starts the download, then waits with
// QTest::qWaitFor, which keeps handling events so that the window can go on updating. The device
// records are global and outlive a window, so Start clears them before it builds the next one.
// Tables of cases call Stop after each round, which also removes the log, so that line counts
// start from nothing again.
constexpr int WAIT_MS = 30000;
// One factor for the simulator, the window's pacer and the command line. The command line gets it
// through std::to_string as "0.010000", which reads back as the same 0.01, so both reports can be
// compared whole.
constexpr double PACE = 0.01;
// Shorter than WAIT_MS, 10 s against 30 s, so this deadline passes while a wait in the same test
// still has time left.
constexpr std::chrono::seconds RESCUE_DEADLINE{10};

// Runs kestrel-cli with arguments, its output dropped; false when it did not end within WAIT_MS
// (it is killed then).
bool RunCli(const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const pid_t pid = testing::SpawnProgram(KESTREL_CLI_PATH, arguments, actions);
    // The actions are needed for the spawn alone; freeing them before the result is looked at
    // covers the failure return too.
    posix_spawn_file_actions_destroy(&actions);
    if (pid < 0) {
        return false;
    }
    int status = 0;
    // Polled with WNOHANG instead of a blocking wait, so events of the window that is still open
    // are handled while the child runs. The exit status is collected but not judged: a child that
    // ended with an error also gives true, and the caller goes by the report it wrote.
    if (QTest::qWaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, WAIT_MS)) {
        return true;
    }
    kill(pid, SIGKILL);
    // Reaps the killed child so that no zombie stays behind. This wait may block, because SIGKILL
    // cannot be caught or ignored.
    waitpid(pid, &status, 0);
    return false;
}

// A report without what differs between two runs of the same kind: times and the program.
nlohmann::json WithoutTimes(nlohmann::json report) {
    for (const char* field : {"program", "started", "ended", "seconds"}) {
        report.erase(field);
    }
    for (nlohmann::json& device : report["devices"]) {
        for (const char* field : {"seconds", "startedAt", "endedAt"}) {
            device.erase(field);
        }
        for (nlohmann::json& group : device["fileGroups"]) {
            group.erase("seconds");
        }
    }
    return report;
}

class SimulatedDownload : public ::testing::Test {
protected:
    void Start(int count, sim::BootLoaderFaults faults = {},
               std::optional<double> replyTimeoutSeconds = std::nullopt,
               std::optional<PortList> ports = std::nullopt,
               std::optional<double> arriveEvery = std::nullopt, bool leaveAfterDownload = false) {
        for (DeviceRecord& record : g_deviceRecords) {
            ClearRecord(record);
        }
        sim::SimulatorOptions options;
        options.count = count;
        options.pace = PACE;
        options.faults = faults;
        options.outDir = Path("received");
        if (arriveEvery) {
            options.arriveEvery = std::chrono::duration<double>(*arriveEvery);
        }
        options.leaveAfterDownload = leaveAfterDownload;
        devices.emplace(Path("root"), options);
        ASSERT_TRUE(testing::Done(devices->Started()));
        OpenWindow(replyTimeoutSeconds, std::move(ports));
    }
    // The window over the device root, whatever it holds.
    void OpenWindow(std::optional<double> replyTimeoutSeconds = std::nullopt,
                    std::optional<PortList> ports = std::nullopt) {
        setenv("XDG_STATE_HOME", Path("state").c_str(), 1);
        access.emplace(DeviceAccessOptions{false, Path("root")}, std::move(ports));
        window.emplace(*access, pacer, replyTimeoutSeconds);
        window->Create();
        window->show();
    }
    std::string Path(const std::string& name) const { return folder.PathOf(name); }
    QByteArray MakeFile(const std::string& name, int size) {
        QByteArray bytes(size, '\0');
        for (int index = 0; index < size; ++index) {
            bytes[index] = static_cast<char>(index * 7 + index / 251);
        }
        QFile file(QString::fromStdString(Path(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return bytes;
    }
    QByteArray Received(int device, const std::string& name) const {
        QFile file(
            QString::fromStdString(Path("received/dev" + std::to_string(device) + "/" + name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // An image in the first slot, and Download set to run a hands-free line.
    void ChooseLineImage() {
        MakeFile("NK.bin", 70000);
        window->SetSlotPath(0, Path("NK.bin"));
        window->EnableControl(IDC_DOWNLOAD, true);
        window->SetHandsFree(true);
    }
    static sim::BootLoaderFaults Silent() {
        sim::BootLoaderFaults silent;
        silent.silent = true;
        return silent;
    }
    static sim::BootLoaderFaults NakToTheFirstFile() {
        sim::BootLoaderFaults nak;
        nak.nakGroup = 0;
        return nak;
    }
    // The window, its devices and their folders gone, for the next case of a table.
    void Stop() {
        window.reset();
        access.reset();
        devices.reset();
        std::filesystem::remove_all(Path("state"));
    }
    QString Text(int id) const { return window->GetDlgItemText(id); }
    // How the row's state text shows its unit's result.
    RowResult ResultShown(int row) const {
        const QWidget* text = window->GetDlgItem(STATE_IDS[row]);
        if (!text->autoFillBackground()) {
            return RowResult::None;
        }
        const QColor background = text->palette().color(QPalette::Window);
        const bool left = text->font().italic();
        return background == PASSED_BACKGROUND || (left && background.green() > background.red())
                   ? RowResult::Passed
                   : RowResult::Failed;
    }
    bool ShownAsLeft(int row) const { return window->GetDlgItem(STATE_IDS[row])->font().italic(); }
    std::string ToolTip(int row) const {
        return window->GetDlgItem(PROGRESS_IDS[row])->toolTip().toStdString();
    }
    // The device's folder leaves the class folder (unplugged), or comes back (plugged in again).
    void Unplug(int device, bool back) {
        const std::filesystem::path plugged = std::filesystem::path(Path("root")) /
                                              std::string(DEVICE_INTERFACE_CLASS) /
                                              ("dev" + std::to_string(device));
        const std::filesystem::path unplugged = Path("unplugged");
        std::filesystem::rename(back ? unplugged : plugged, back ? plugged : unplugged);
    }
    std::string RunLogPath() const { return Path("state/kestrel/runs.jsonl"); }
    // The window and its folders gone, for the next case of a table.
    void StopAndClear() {
        Stop();
        std::filesystem::remove_all(Path("root"));
        std::filesystem::remove_all(Path("received"));
    }
    // The run log's lines, once it has count of them or the wait is over.
    std::vector<nlohmann::json> RunLogLines(std::size_t count) const {
        std::vector<nlohmann::json> lines;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                lines.clear();
                QFile file(QString::fromStdString(RunLogPath()));
                if (!file.open(QIODevice::ReadOnly)) {
                    return false;
                }
                while (!file.atEnd()) {
                    lines.push_back(nlohmann::json::parse(file.readLine().toStdString()));
                }
                return lines.size() >= count;
            },
            WAIT_MS));
        return lines;
    }
    // Runs a Download with the files already in the slots until every device shows the end.
    void DownloadAll(int count) {
        window->OnDownload();
        for (int device = 0; device < count; ++device) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return Text(STATE_IDS[device]) == "All Files Download Complete"; }, WAIT_MS))
                << "device " << device << " shows " << Text(STATE_IDS[device]).toStdString();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->GetDlgItem(IDC_DOWNLOAD)->isEnabled(); },
                                    WAIT_MS));
    }

    // Members are destroyed from the last to the first: the window goes before the access, devices
    // and pacer it works with, and the folder that holds all their files goes last.
    testing::TempDir folder;
    RealPacer pacer{PACE};
    std::optional<sim::SimulatedDevices> devices;
    std::optional<DeviceAccess> access;
    std::optional<CKestrelDlg> window;
};

TEST_F(SimulatedDownload, ThreeDevicesReceiveEverySlotAndEveryRowCompletes) {
    Start(3);
    const QByteArray plain = MakeFile("NK.nb0", 150000);
    const QByteArray package = MakeFile("os.pak", 262144 + 5000);
    window->SetSlotPath(0, Path("NK.nb0"));
    window->SetSlotPath(1, Path("os.pak"));
    window->EnableControl(IDC_DOWNLOAD, true);
    BoxWatcher boxes;

    window->OnDownload();
    EXPECT_FALSE(window->GetDlgItem(IDC_DOWNLOAD)->isEnabled());
    for (int device = 0; device < 3; ++device) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Text(STATE_IDS[device]) == "All Files Download Complete"; }, WAIT_MS))
            << "device " << device << " shows " << Text(STATE_IDS[device]).toStdString();
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->GetDlgItem(IDC_DOWNLOAD)->isEnabled(); }, WAIT_MS));
    for (const int id : DOWNLOAD_LOCKED_IDS) {
        EXPECT_TRUE(window->GetDlgItem(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(boxes.Seen().empty());
    for (int device = 0; device < 3; ++device) {
        EXPECT_EQ(ResultShown(device), RowResult::Passed) << device;
    }
    EXPECT_EQ(ResultShown(3), RowResult::None);
    EXPECT_EQ(Text(IDC_SIZE0), "150000");
    EXPECT_EQ(Text(IDC_SIZE1), "5000");  // the package's second part
    EXPECT_EQ(Text(STATE_IDS[3]), "Ready");
    for (int device = 0; device < 3; ++device) {
        SCOPED_TRACE(device);
        EXPECT_EQ(Received(device, "00_NK.nb0"), plain);
        EXPECT_EQ(Received(device, "01_EBOOT.nb0"), package.left(262144));
        EXPECT_EQ(Received(device, "02_NK.bin"), package.mid(262144));
    }
}

// Row N is the device on the N-th port: a port without its device leaves its row ready, and a
// device on no listed port is left alone and named once in a box. Each row's tool tip names it.
TEST_F(SimulatedDownload, RowsAreBoundToTheirPortsAndNameTheirDevices) {
    Start(3, {}, std::nullopt, PortList::Parse("dev2,dev7,dev0").value());
    MakeFile("NK.bin", 70000);
    window->SetSlotPath(0, Path("NK.bin"));
    window->EnableControl(IDC_DOWNLOAD, true);
    EXPECT_EQ(window->GetDlgItem(PROGRESS_IDS[1])->toolTip(), "port dev7: no device");
    BoxWatcher boxes;

    window->OnDownload();
    for (const int row : {0, 2}) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Text(STATE_IDS[row]) == "All Files Download Complete"; }, WAIT_MS))
            << "row " << row << " shows " << Text(STATE_IDS[row]).toStdString();
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->GetDlgItem(IDC_DOWNLOAD)->isEnabled(); }, WAIT_MS));

    EXPECT_EQ(Text(STATE_IDS[1]), "Ready");
    const std::vector<std::string> paths = devices->DevicePaths();
    EXPECT_EQ(window->GetDlgItem(PROGRESS_IDS[0])->toolTip().toStdString(),
              "file: " + paths[2] + " (port dev2)");
    EXPECT_EQ(window->GetDlgItem(DOWNLOADED_IDS[2])->toolTip().toStdString(),
              "file: " + paths[0] + " (port dev0)");
    EXPECT_EQ(window->GetDlgItem(PROGRESS_IDS[1])->toolTip(), "port dev7: no device");
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text.toStdString(),
              "Not on the bench's ports, left alone: " + paths[1] + " (port dev1).");
    EXPECT_EQ(Received(0, "00_NK.bin").size(), 70000);
    EXPECT_EQ(Received(2, "00_NK.bin").size(), 70000);
    EXPECT_TRUE(Received(1, "00_NK.bin").isEmpty());
    // The run log names the port that stayed without its device, and the run is not a success.
    const std::vector<nlohmann::json> runs = RunLogLines(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].at("missing"),
              nlohmann::json::parse(R"({"asked": 3, "found": 2, "ports": ["dev7"]})"));
    EXPECT_EQ(runs[0].at("exitStatus"), 5);
}

// A hands-free line: devices arrive one at a time and leave after their download; each is a unit
// on a row of its own, which goes back to ready once its device has left; none is written twice.
// Stop watching lets the running downloads end and gives the controls back.
TEST_F(SimulatedDownload, AHandsFreeLineWritesEachArrivingDeviceOnceAndFreesItsRow) {
    // More units than rows: only rows given back by the devices that left can take them all.
    constexpr std::size_t UNITS = MAX_DEVICES + 2;
    Start(2, {}, std::nullopt, std::nullopt, 0.05, true);
    ChooseLineImage();
    BoxWatcher boxes;

    window->OnDownload();
    EXPECT_TRUE(window->Watching());
    const std::vector<nlohmann::json> units = RunLogLines(UNITS);
    ASSERT_GE(units.size(), UNITS);
    std::set<std::string> ports;
    std::set<int> rows;
    for (const nlohmann::json& unit : units) {
        EXPECT_EQ(unit.at("ok"), true) << unit.dump();
        rows.insert(unit.at("row").get<int>());
        EXPECT_EQ(unit.at("program"), "kestrel");
        EXPECT_EQ(unit.at("images").at(0).at("sha256").get<std::string>().size(), 64u);
        ports.insert(unit.at("port").get<std::string>());
    }
    EXPECT_EQ(ports.size(), units.size()) << "a device written twice";
    EXPECT_LT(rows.size(), units.size()) << "no row was given back";
    EXPECT_FALSE(window->GetDlgItem(IDC_DOWNLOAD)->isEnabled());

    window->OnStopWatching();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->GetDlgItem(IDC_DOWNLOAD)->isEnabled(); }, WAIT_MS));
    EXPECT_FALSE(window->Watching());
    EXPECT_TRUE(boxes.Seen().empty());
}

// On a line too, the device on the N-th port is on row N, and one on no listed port is left alone
// and said once.
TEST_F(SimulatedDownload, ALineKeepsEachDeviceOnItsPortsRow) {
    Start(3, {}, std::nullopt, PortList::Parse("dev2,dev7,dev0").value());
    ChooseLineImage();
    BoxWatcher boxes;

    window->OnDownload();
    const std::vector<nlohmann::json> units = RunLogLines(2);
    ASSERT_EQ(units.size(), 2u);
    for (const nlohmann::json& unit : units) {
        EXPECT_EQ(unit.at("row"), unit.at("port") == "dev2" ? 0 : 2) << unit.dump();
    }
    EXPECT_EQ(Text(STATE_IDS[1]), "Ready");
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.Seen().size() == 1; }, WAIT_MS));
    EXPECT_THAT(boxes.Seen()[0].text.toStdString(), ::testing::HasSubstr("(port dev1)"));
    window->OnStopWatching();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->GetDlgItem(IDC_DOWNLOAD)->isEnabled(); }, WAIT_MS));
    EXPECT_EQ(boxes.Seen().size(), 1u);
}

// A line's row keeps its unit's last words, white on green for a pass and on red for a failure,
// until the next unit starts on its place; once its device has left it is faded and its tool tip
// says when, never "Ready". The tool tip names the place and counts its units.
TEST_F(SimulatedDownload, ALineRowKeepsItsUnitsResultInColourUntilTheNextUnit) {
    struct Case {
        const char* what;
        sim::BootLoaderFaults faults;
        const char* endText;
        RowResult result;
        // The tool tip's place line after two units.
        std::string counts;
    };
    const Case cases[] = {
        {"passed",
         {},
         "All Files Download Complete",
         RowResult::Passed,
         "place A1: 2 passed, 0 failed"},
        {"failed", NakToTheFirstFile(), "Flash Program Error !", RowResult::Failed,
         "place A1: 0 passed, 2 failed (last: \"NAK\" for 'NK.bin' at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(1, c.faults, std::nullopt, PortList::Parse("A1=dev0").value());
        ChooseLineImage();
        const BoxWatcher boxes;

        window->OnDownload();
        ASSERT_EQ(RunLogLines(1).size(), 1u);
        EXPECT_EQ(RunLogLines(1)[0].at("place"), "A1");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Text(STATE_IDS[0]) == c.endText && ResultShown(0) == c.result; }, WAIT_MS))
            << Text(STATE_IDS[0]).toStdString();
        EXPECT_FALSE(ShownAsLeft(0));
        EXPECT_EQ(ResultShown(1), RowResult::None);

        Unplug(0, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShownAsLeft(0); }, WAIT_MS));
        EXPECT_EQ(Text(STATE_IDS[0]), c.endText);
        EXPECT_EQ(ResultShown(0), c.result);
        EXPECT_THAT(ToolTip(0), ::testing::HasSubstr("\nThe device left at "));

        // The next unit on the place takes the row afresh, and is counted with the first.
        Unplug(0, true);
        ASSERT_EQ(RunLogLines(2).size(), 2u);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !ShownAsLeft(0) && Text(STATE_IDS[0]) == c.endText &&
                       ResultShown(0) == c.result;
            },
            WAIT_MS));
        EXPECT_THAT(ToolTip(0), ::testing::HasSubstr("(port dev0)\n" + c.counts));
        EXPECT_THAT(ToolTip(0), ::testing::Not(::testing::HasSubstr("left at")));
        EXPECT_EQ(ToolTip(1), "");
        window->OnStopWatching();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Watching(); }, WAIT_MS));
        // Download starts the rows afresh.
        window->OnDownload();
        EXPECT_EQ(Text(STATE_IDS[0]), "Ready");
        EXPECT_EQ(ResultShown(0), RowResult::None);
        window->OnStopWatching();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Watching(); }, WAIT_MS));
        StopAndClear();
    }
}

// Devices that leave as soon as their last reply is sent, maybe before their rows' last ticks:
// every row still ends with its unit's words, green and faded, and no tick is left to run.
TEST_F(SimulatedDownload, ALineRowKeepsTheEndOfAUnitUnpluggedAtOnce) {
    Start(3, {}, std::nullopt, std::nullopt, std::nullopt, true);
    ChooseLineImage();

    window->OnDownload();
    ASSERT_EQ(RunLogLines(3).size(), 3u);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return ShownAsLeft(row); }, WAIT_MS)) << row;
        EXPECT_EQ(Text(STATE_IDS[row]), "All Files Download Complete") << row;
        EXPECT_EQ(ResultShown(row), RowResult::Passed) << row;
        EXPECT_FALSE(window->IsTimerRunning(TIMER_ID_BASE + static_cast<std::uint32_t>(row)))
            << row;
    }
    EXPECT_TRUE(window->Watching());
}

// A unit whose device vanished mid-file has its connect error box; the box goes with the device, so
// that the line goes on without a press.
TEST_F(SimulatedDownload, ALineClosesTheBoxOfADeviceThatHasGone) {
    sim::BootLoaderFaults vanishing;
    vanishing.vanishAfter = 1000;
    Start(1, vanishing, std::nullopt, std::nullopt, 0.05, true);
    ChooseLineImage();
    const BoxWatcher boxes(/*closeBoxes=*/false);

    window->OnDownload();
    const std::vector<nlohmann::json> units = RunLogLines(3);
    ASSERT_GE(units.size(), 3u);
    for (const nlohmann::json& unit : units) {
        EXPECT_EQ(unit.at("finalState").at("text"), "Connect Error !") << unit.dump();
    }
    window->OnStopWatching();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->GetDlgItem(IDC_DOWNLOAD)->isEnabled(); }, WAIT_MS));
    EXPECT_EQ(boxes.OpenBox(), nullptr);
}

// Closing the window while it watches stops every download at once; their units are recorded as
// cut short.
TEST_F(SimulatedDownload, ClosingWhileWatchingStopsEveryDownloadAndRecordsItsUnit) {
    Start(2, Silent());
    ChooseLineImage();
    window->OnDownload();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Text(STATE_IDS[0]) == "Programming to Flash..." &&
                   Text(STATE_IDS[1]) == "Programming to Flash...";
        },
        WAIT_MS));

    window->CloseWithoutAsking(SIGINT);
    EXPECT_FALSE(window->Watching());
    const std::vector<nlohmann::json> units = RunLogLines(2);
    ASSERT_EQ(units.size(), 2u);
    for (const nlohmann::json& unit : units) {
        EXPECT_EQ(unit.at("interrupted"), true);
        EXPECT_EQ(unit.at("ok"), false);
    }
}

TEST_F(SimulatedDownload, EveryDownloadAppendsItsReportToTheRunLog) {
    Start(2);
    const QByteArray plain = MakeFile("NK.nb0", 40000);
    window->SetSlotPath(0, Path("NK.nb0"));
    BoxWatcher boxes;
    DownloadAll(2);
    // The second run in the same window must add a line, not replace the first.
    DownloadAll(2);

    const std::vector<nlohmann::json> lines = RunLogLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(boxes.Seen().empty());
    for (const nlohmann::json& run : lines) {
        EXPECT_EQ(run["program"], "kestrel");
        EXPECT_EQ(run["exitStatus"], 0);
        EXPECT_EQ(run["interrupted"], false);
        EXPECT_EQ(run["pace"], PACE);
        EXPECT_EQ(run["replyTimeout"], nullptr);
        EXPECT_EQ(run["devicesFound"], 2);
        EXPECT_EQ(run["devicesTaken"], 2);
        ASSERT_EQ(run["images"].size(), 1u);
        EXPECT_EQ(run["images"][0]["path"], Path("NK.nb0"));
        EXPECT_EQ(run["images"][0]["size"], plain.size());
        EXPECT_EQ(
            run["images"][0]["sha256"],
            QCryptographicHash::hash(plain, QCryptographicHash::Sha256).toHex().toStdString());
        ASSERT_EQ(run["devices"].size(), 2u);
        for (int row = 0; row < 2; ++row) {
            const nlohmann::json& device = run["devices"][row];
            SCOPED_TRACE(device.dump());
            EXPECT_EQ(device["row"], row);
            EXPECT_EQ(device["ok"], true);
            EXPECT_FALSE(device["devicePath"].get<std::string>().empty());
            EXPECT_FALSE(device["form"].get<std::string>().empty());
            ASSERT_EQ(device["fileGroups"].size(), 1u);
            EXPECT_EQ(device["fileGroups"][0]["name"], "NK.nb0");
            EXPECT_EQ(device["fileGroups"][0]["length"], plain.size());
            EXPECT_EQ(device["fileGroups"][0]["reply"], "ACK");
            EXPECT_EQ(device["finalState"]["text"], "All Files Download Complete");
            // Strictly more than the file's size: the total also counts bytes sent besides the
            // content.
            EXPECT_GT(device["bytesSent"].get<std::uint64_t>(), std::uint64_t(plain.size()));
        }
    }
    struct stat folder {};
    struct stat log {};
    ASSERT_EQ(stat(Path("state/kestrel").c_str(), &folder), 0);
    ASSERT_EQ(stat(RunLogPath().c_str(), &log), 0);
    // The mask drops the file type bits and leaves the permissions: the folder and the log are
    // open to their owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(log.st_mode & 0777, 0600u);
}

TEST_F(SimulatedDownload, AnUnwritableRunLogIsSaidOnceAndNeitherDownloadsNorTheCloseWait) {
    struct Case {
        const char* name;
        // Puts something that cannot be the log in its way.
        void (*block)(const std::string& stateHome);
    };
    const Case cases[] = {
        {"a file where the log's folder should be",
         [](const std::string& stateHome) { std::ofstream(stateHome) << "x"; }},
        {"a FIFO that nobody reads as the log",
         [](const std::string& stateHome) {
             std::filesystem::create_directories(stateHome + "/kestrel");
             ASSERT_EQ(mkfifo((stateHome + "/kestrel/runs.jsonl").c_str(), 0600), 0);
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // The obstacle has to be in place before Start builds the window that would log there.
        item.block(Path("state"));
        Start(1);
        MakeFile("NK.bin", 5000);
        window->SetSlotPath(0, Path("NK.bin"));
        const testing::FifoRescue rescue(RunLogPath(), RESCUE_DEADLINE);
        {
            BoxWatcher boxes;
            DownloadAll(1);
            // The box may open after the download has ended, so it gets a wait of its own.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.Seen().empty(); }, WAIT_MS));
            DownloadAll(1);
            window->close();
            // Checked after two downloads and the close, so a second message from either would
            // make this 2.
            ASSERT_EQ(boxes.Seen().size(), 1u);
            EXPECT_EQ(boxes.Seen()[0].title, "Run log");
            EXPECT_TRUE(boxes.Seen()[0].text.contains("kestrel"))
                << boxes.Seen()[0].text.toStdString();
        }
        Stop();
        // Asked only after Stop, so a log that held up the close or the teardown would count too.
        EXPECT_FALSE(rescue.Came()) << "the log waited for a reader";
    }
}

TEST_F(SimulatedDownload, TheWindowLogsWhatKestrelCliReportsForTheSameRun) {
    struct Case {
        const char* name;
        sim::BootLoaderFaults faults;
        std::optional<double> replyTimeoutSeconds;
        bool written;
        // A package too short to split: the Download is refused before any device.
        bool refused = false;
        // An empty device root: no device is found, which a box says.
        bool noDevice = false;
        bool replyTimedOut = !written;
    };
    const Case cases[] = {
        {"every device written", {}, std::nullopt, true},
        {"every device stopped by the reply limit", Silent(), 0.2, false},
        {"a file refused", {}, std::nullopt, false, true},
        {"no device", {}, std::nullopt, false, false, true},
        {"every device answered NAK", NakToTheFirstFile(), std::nullopt, false, false, false,
         false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        if (item.noDevice) {
            std::filesystem::create_directories(Path("root"));
            OpenWindow();
        } else {
            Start(2, item.faults, item.replyTimeoutSeconds);
        }
        const std::string image = item.refused ? "NK.pak" : "NK.bin";
        MakeFile(image, item.refused ? 1000 : 70000);
        window->SetSlotPath(0, Path(image));
        const BoxWatcher boxes;
        window->OnDownload();
        // A refused Download locks nothing.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window->GetDlgItem(IDC_OPEN0)->isEnabled() && !window->AnyDeviceBusy(); },
            WAIT_MS));
        const std::vector<nlohmann::json> lines = RunLogLines(1);
        ASSERT_EQ(lines.size(), 1u);

        std::vector<std::string> arguments = {"--device-root", Path("root"),         "--no-usb",
                                              "--pace",        std::to_string(PACE), "--json",
                                              Path("cli.json")};
        if (item.replyTimeoutSeconds) {
            arguments.push_back("--reply-timeout");
            arguments.push_back(std::to_string(*item.replyTimeoutSeconds));
        }
        arguments.push_back(Path(image));
        ASSERT_TRUE(RunCli(arguments));
        QFile cliReport(QString::fromStdString(Path("cli.json")));
        ASSERT_TRUE(cliReport.open(QIODevice::ReadOnly));
        const nlohmann::json fromCli = nlohmann::json::parse(cliReport.readAll().toStdString());

        EXPECT_EQ(lines[0]["program"], "kestrel");
        EXPECT_EQ(WithoutTimes(lines[0]), WithoutTimes(fromCli));
        EXPECT_EQ(lines[0]["refusal"].is_string(), item.refused) << lines[0].dump();
        EXPECT_EQ(boxes.Seen().size(), item.refused || item.noDevice ? 1u : 0u);
        EXPECT_EQ(lines[0]["devices"].size(), item.refused || item.noDevice ? 0u : 2u);
        for (const nlohmann::json& device : lines[0]["devices"]) {
            EXPECT_EQ(device["ok"], item.written);
            EXPECT_EQ(device["replyTimedOut"], item.replyTimedOut);
        }
        if (item.noDevice) {
            EXPECT_EQ(lines[0]["errors"], nlohmann::json({"No device is connected."}));
        }
        StopAndClear();
    }
}

TEST_F(SimulatedDownload, ANakAfterAPackageEndsEveryRowWithTheFailureAndTheBytesSent) {
    sim::BootLoaderFaults nakOnThePlainFile;
    nakOnThePlainFile.nakGroup = 2;
    Start(3, nakOnThePlainFile);
    MakeFile("os.pak", 262144 + 5000);
    MakeFile("NK.bin", 300000);
    window->SetSlotPath(0, Path("os.pak"));
    window->SetSlotPath(1, Path("NK.bin"));
    BoxWatcher boxes;

    window->OnDownload();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->GetDlgItem(IDC_DOWNLOAD)->isEnabled(); }, WAIT_MS));
    for (int device = 0; device < 3; ++device) {
        SCOPED_TRACE(device);
        EXPECT_EQ(Text(STATE_IDS[device]), "Flash Program Error !");
        // Red, though the download's last state is the end of all files.
        EXPECT_EQ(ResultShown(device), RowResult::Failed);
        EXPECT_EQ(Text(DOWNLOADED_IDS[device]), "300000");
        EXPECT_EQ(g_deviceRecords[device].LoadState(), STATE_ALL_DONE);
    }
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(SimulatedDownload, ClosingWhileDevicesNeverAnswerEndsEveryDownload) {
    Start(2, Silent());
    MakeFile("NK.bin", 1000);
    window->SetSlotPath(0, Path("NK.bin"));
    window->OnDownload();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return g_deviceRecords[0].LoadState() == STATE_PROGRAMMING &&
                   g_deviceRecords[1].LoadState() == STATE_PROGRAMMING;
        },
        WAIT_MS));
    window->CloseWithoutAsking(SIGHUP);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(g_deviceRecords[0].LoadState(), STATE_PROGRAMMING);

    const std::vector<nlohmann::json> lines = RunLogLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["interrupted"], true);
    // The signal's status, as kestrel-cli's report would say.
    EXPECT_EQ(lines[0]["exitStatus"], 129);
    ASSERT_EQ(lines[0]["devices"].size(), 2u);
    for (const nlohmann::json& device : lines[0]["devices"]) {
        EXPECT_EQ(device["interrupted"], true);
        EXPECT_EQ(device["ok"], false);
    }
}

}  // namespace
}  // namespace kestrel::test
