// The window delivers its records to a real broker: a Download's and a watch's, each once, as
// the outbox holds them, with the places retained; and with the broker down, the downloads go on
// and the records follow once it is up.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/device_access.h"
#include "engine/real_pacer.h"
#include "publish/outbox.h"
#include "sim/simulated_devices.h"
#include "tests/publish/test_broker.h"
#include "tests/support/done.h"
#include "tests/support/temp_dir.h"
#include "ui/kestrel_dlg.h"
#include "ui/resource_ids.h"

namespace kestrel::test {
namespace {

using nlohmann::json;
using testing::TestBroker;
using testing::TestSubscriber;

constexpr int WAIT_MS = 30000;
constexpr double PACE = 0.01;
const std::string STATION = "W1";
const std::string ROOT = "kestrel/" + STATION;

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

class WindowPublishing : public ::testing::Test {
protected:
    WindowPublishing() { setenv("XDG_STATE_HOME", folder.PathOf("state").c_str(), 1); }
    ~WindowPublishing() override { Close(); }

    // count simulated devices (on a line: arriving and leaving), and the window publishing to
    // broker with an image in its first slot.
    void Open(const TestBroker& broker, int count, bool line) {
        for (DeviceRecord& record : g_deviceRecords) {
            ClearRecord(record);
        }
        sim::SimulatorOptions options;
        options.count = count;
        options.pace = PACE;
        options.outDir = folder.PathOf("received");
        if (line) {
            options.arriveEvery = std::chrono::duration<double>(0.05);
            options.leaveAfterDownload = true;
        }
        devices.emplace(folder.PathOf("root"), options);
        ASSERT_TRUE(testing::Done(devices->Started()));
        access.emplace(DeviceAccessOptions{false, folder.PathOf("root")}, std::nullopt);
        window.emplace(*access, pacer, std::nullopt);
        publish::PublishOptionTexts texts;
        texts.url = broker.Url();
        texts.linger = "10";
        auto windowLine = MakeWindowLine(STATION, texts);
        ASSERT_TRUE(windowLine) << windowLine.error();
        window->SetLine(std::move(*windowLine));
        window->Create();
        window->show();
        std::ofstream(folder.PathOf("NK.bin")) << std::string(30000, 'k');
        window->SetSlotPath(0, folder.PathOf("NK.bin"));
        window->EnableControl(IDC_DOWNLOAD, true);
        window->SetHandsFree(line);
    }
    // The window closed as the operator closes it: its publisher lingers, then says offline.
    void Close() {
        if (window) {
            static_cast<QDialog&>(*window).done(IDCANCEL);
        }
        window.reset();
        access.reset();
        devices.reset();
    }
    bool DownloadEnabled() const { return window->GetDlgItem(IDC_DOWNLOAD)->isEnabled(); }
    // A batch Download of count devices, until the controls come back.
    void DownloadAll(int count) {
        window->OnDownload();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (int row = 0; row < count; ++row) {
                    if (window->GetDlgItemText(STATE_IDS[row]) != "All Files Download Complete") {
                        return false;
                    }
                }
                return DownloadEnabled();
            },
            WAIT_MS));
    }
    // A watch of at least units units, stopped then.
    void WatchUnits(std::size_t units) {
        window->OnDownload();
        ASSERT_TRUE(window->Watching());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Outbox().size() >= units; }, WAIT_MS));
        window->OnStopWatching();
        ASSERT_TRUE(QTest::qWaitFor([&] { return DownloadEnabled(); }, WAIT_MS));
    }
    std::vector<std::string> Outbox() const { return Lines(publish::StationOutboxPath(STATION)); }
    // Every record of the outbox came on the unit topic, in order, by the deadline.
    static void ExpectDelivered(const TestSubscriber& subscriber,
                                const std::vector<std::string>& records) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return subscriber.PayloadsOn(ROOT + "/unit").size() >= records.size(); },
            WAIT_MS));
        // The same record again is the at-least-once delivery's; each is there, in order.
        std::vector<std::string> received = subscriber.PayloadsOn(ROOT + "/unit");
        received.erase(std::unique(received.begin(), received.end()), received.end());
        EXPECT_EQ(received, records);
        std::set<std::string> unitIds;
        std::set<std::string> runIds;
        for (const std::string& record : records) {
            const json parsed = json::parse(record);
            EXPECT_EQ(parsed.at("program"), "kestrel");
            EXPECT_EQ(parsed.at("station"), STATION);
            EXPECT_EQ(parsed.at("images").at(0).at("sha256").get<std::string>().size(), 64u);
            unitIds.insert(parsed.at("unitId").get<std::string>());
            runIds.insert(parsed.at("runId").get<std::string>());
        }
        EXPECT_EQ(unitIds.size(), records.size()) << "a unit id used twice";
        EXPECT_EQ(runIds.size(), 1u) << "one Download, one run id";
    }

    testing::TempDir folder;
    RealPacer pacer{PACE};
    std::optional<sim::SimulatedDevices> devices;
    std::optional<DeviceAccess> access;
    std::optional<CKestrelDlg> window;
};

TEST_F(WindowPublishing, ADownloadAndAWatchDeliverEveryRecordAndTheirPlacesStayRetained) {
    for (const bool line : {false, true}) {
        SCOPED_TRACE(line ? "a watch" : "a Download");
        std::filesystem::remove_all(folder.PathOf("state"));
        TestBroker broker;
        broker.Start();
        TestSubscriber subscriber(broker, ROOT + "/#");
        ASSERT_TRUE(subscriber.WaitSubscribed());
        Open(broker, 2, line);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto status = subscriber.PayloadsOn(ROOT + "/status");
                return !status.empty() && json::parse(status.back()).at("state") == "online";
            },
            WAIT_MS))
            << "online while the window is open";
        if (line) {
            WatchUnits(3);
        } else {
            DownloadAll(2);
        }
        // The close waits for the run log's worker, which keeps the records, then lingers.
        Close();
        const auto status = subscriber.PayloadsOn(ROOT + "/status");
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(json::parse(status.back()).at("state"), "offline") << "after a clean close";
        const std::vector<std::string> records = Outbox();
        if (!line) {
            EXPECT_EQ(records.size(), 2u);
        }
        ExpectDelivered(subscriber, records);
        if (line) {
            // The run log's unit records are the same lines, byte for byte.
            EXPECT_EQ(Lines(folder.PathOf("state/kestrel/runs.jsonl")), records);
        }

        // A subscriber that comes later is given each place's last state.
        TestSubscriber late(broker, ROOT + "/place/#");
        std::set<std::string> lastUnits;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                lastUnits.clear();
                for (const auto& message : late.Messages()) {
                    const json state = json::parse(message.payload);
                    EXPECT_TRUE(message.retained);
                    EXPECT_EQ(state.at("station"), STATION);
                    if (state.at("last").is_object() && state.at("last").at("ok") == true) {
                        lastUnits.insert(state.at("last").at("unitId").get<std::string>());
                    }
                }
                return lastUnits.size() >= 2;
            },
            WAIT_MS));
        for (const std::string& unitId : lastUnits) {
            EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const std::string& each) {
                return json::parse(each).at("unitId") == unitId;
            })) << unitId;
        }
    }
}

TEST_F(WindowPublishing, WithTheBrokerDownDownloadsGoOnAndTheRecordsFollowOnceItIsUp) {
    TestBroker broker;
    // The subscription is kept on the broker's disk, so that it hears what comes once it is up.
    broker.Start();
    std::optional<TestSubscriber> subscriber(std::in_place, broker, ROOT + "/#");
    ASSERT_TRUE(subscriber->WaitSubscribed());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::ifstream saved(broker.Folder().PathOf("data/mosquitto.db"));
            const std::string bytes((std::istreambuf_iterator<char>(saved)), {});
            return bytes.find(ROOT + "/#") != std::string::npos;
        },
        WAIT_MS));
    broker.Kill();

    Open(broker, 2, false);
    DownloadAll(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Outbox().size() == 2; }, WAIT_MS));
    // Said once, where it waits for nobody.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->windowTitle().contains("records are kept for delivery"); }, WAIT_MS))
        << window->windowTitle().toStdString();
    DownloadAll(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Outbox().size() == 4; }, WAIT_MS));

    broker.Start();
    const std::vector<std::string> records = Outbox();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return subscriber->PayloadsOn(ROOT + "/unit").size() >= records.size(); }, WAIT_MS));
    std::vector<std::string> received = subscriber->PayloadsOn(ROOT + "/unit");
    received.erase(std::unique(received.begin(), received.end()), received.end());
    EXPECT_EQ(received, records);
    EXPECT_TRUE(window->isVisible()) << "delivered while the window is open";
    Close();
}

}  // namespace
}  // namespace kestrel::test
