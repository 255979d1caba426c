// The line watch's scheduling over fake arrivals: a device attached starts on a free record (or its
// port's), is served once per attachment, waits while every record is busy, and is forgotten once
// gone; and its word on its device root, said once each time the root goes.
#include "run/line_watch.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/port_list.h"
#include "tests/support/event_log.h"
#include "tests/support/fake_form.h"
#include "tests/support/recording_owner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_pacer.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {
namespace {

constexpr int WAIT_MS = 5000;

// What the watch told, a line each, in order.
class ToldView final : public run::WatchView {
public:
    void OnUnitStarted(int unit, int row, const DeviceEntry& device) override {
        Tell("unit " + std::to_string(unit) + " on row " + std::to_string(row) + ": " +
             device.devicePath);
    }
    void OnUnitEnded(const run::UnitEnd& end) override {
        Tell("unit " + std::to_string(end.unit) + " ended on row " +
             std::to_string(end.device.run.row));
    }
    void OnLeftAlone(const DeviceEntry& device) override {
        Tell("left alone " + device.devicePath);
    }
    void OnWaiting(const DeviceEntry& device) override { Tell("waiting " + device.devicePath); }
    void OnDownloadStopped(const run::ReplyStop& stop) override {
        Tell("stopped row " + std::to_string(stop.row));
    }
    void OnImageChanged(const std::string& path) override { Tell("changed " + path); }
    void OnDeviceLeft(int row) override { Tell("left row " + std::to_string(row)); }
    void OnRowFreed(int row) override { Tell("freed row " + std::to_string(row)); }
    void OnDeviceRootGone(const std::string& deviceRoot) override {
        Tell("root gone " + deviceRoot);
    }

    // What was told since the last call.
    std::vector<std::string> Take() { return std::exchange(m_told, {}); }

private:
    void Tell(std::string line) { m_told.push_back(std::move(line)); }

    std::vector<std::string> m_told;
};

// A watch over one fake form on an empty device root. Downloads are held at their first pause
// until EndUnits, so a test chooses when units end.
class WatchBench {
public:
    WatchBench(run::WatchRows rows, std::optional<PortList> ports, std::optional<int> maxUnits)
        : m_events(OpenEvents()), m_access(OnlyForm(), std::move(ports)) {
        m_pacer.HoldWhile([] { return true; });
        m_watch.emplace(run::LineWatchParts{m_downloads, m_records, m_access, *m_events, m_pacer,
                                            std::make_shared<HeldImages>(), view, "test"},
                        maxUnits, rows);
    }

    bool Ready() const { return m_events.has_value(); }
    // The devices attached now are the form's devices 0 to count - 1 but the unplugged ones;
    // true once every download under way is held at its first pause.
    bool Attach(int count, std::set<int> unplugged) {
        m_form->count = count;
        m_form->unplugged = std::move(unplugged);
        m_watch->OnEvents();
        return WaitUntil([this] {
            return m_pacer.PauseCount() - m_pausesEnded ==
                   static_cast<std::size_t>(m_watch->Running());
        });
    }
    // Lets every download under way end, then ticks once, so that units end in row order.
    bool EndUnits() {
        m_pacer.Release();
        const bool ended = WaitUntil([this] { return !m_downloads.AnyRunning(); });
        m_pausesEnded = m_pacer.PauseCount();
        m_pacer.HoldWhile([] { return true; });
        m_watch->Tick(std::chrono::steady_clock::now());
        return ended;
    }

    ToldView view;

private:
    Expected<ArrivalEvents, std::string> OpenEvents() {
        std::filesystem::create_directories(m_root);
        return ArrivalEvents::Open(DeviceAccessOptions{false, m_root});
    }
    std::vector<std::unique_ptr<DiscoveryForm>> OnlyForm() {
        auto made = std::make_unique<FakeForm>("fake", 0);
        made->onPorts = true;
        m_form = made.get();
        std::vector<std::unique_ptr<DiscoveryForm>> forms;
        forms.push_back(std::move(made));
        return forms;
    }

    const TempDir m_dir;
    const std::string m_root = m_dir.PathOf("root");
    Expected<ArrivalEvents, std::string> m_events;
    // Owned by m_access.
    FakeForm* m_form = nullptr;
    DeviceAccess m_access;
    EventLog m_log;
    RecordingOwner m_owner{m_log};
    VirtualPacer m_pacer{m_log};
    std::array<DeviceRecord, MAX_DEVICES> m_records;
    run::DownloadRun m_downloads{"test", 1.0, std::nullopt, m_owner};
    std::optional<run::LineWatch> m_watch;
    // The pauses of the downloads that have ended.
    std::size_t m_pausesEnded = 0;
};

// One thing that happens on the line, and what the watch tells of it.
struct Step {
    // The devices attached after it (see Attach), or, when count is negative, the downloads under
    // way end.
    int count;
    std::set<int> unplugged;
    std::vector<std::string> told;
};
constexpr int UNITS_END = -1;

struct WatchCase {
    const char* name;
    run::WatchRows rows;
    std::optional<std::string> ports;
    std::optional<int> maxUnits;
    std::vector<Step> steps;
};

// Unit n's start and end, on its row, as the view tells them.
std::string Started(int unit, int row, int device) {
    return "unit " + std::to_string(unit) + " on row " + std::to_string(row) + ": fake/d" +
           std::to_string(device);
}
std::string Ended(int unit, int row) {
    return "unit " + std::to_string(unit) + " ended on row " + std::to_string(row);
}

TEST(LineWatch, SchedulesEachAttachmentOnceOnAFreeRecordOrItsPortsRecord) {
    using run::WatchRows;
    std::vector<std::string> allEightEnd;
    for (int row = 0; row < MAX_DEVICES; ++row) {
        allEightEnd.push_back(Ended(row + 1, row));
    }
    allEightEnd.push_back(Started(9, 0, 8));
    std::vector<std::string> eightStart;
    for (int row = 0; row < MAX_DEVICES; ++row) {
        eightStart.push_back(Started(row + 1, row, row));
    }
    eightStart.push_back("waiting fake/d8");
    const WatchCase cases[] = {
        {"served once per attachment, again when plugged again",
         WatchRows::FreedAtUnitEnd,
         std::nullopt,
         std::nullopt,
         {{1, {}, {Started(1, 0, 0)}},
          {UNITS_END, {}, {Ended(1, 0)}},
          {1, {}, {}},
          {1, {0}, {}},
          {1, {}, {Started(2, 0, 0)}}}},
        {"a device takes the first free record",
         WatchRows::FreedAtUnitEnd,
         std::nullopt,
         std::nullopt,
         {{2, {}, {Started(1, 0, 0), Started(2, 1, 1)}},
          {UNITS_END, {}, {Ended(1, 0), Ended(2, 1)}},
          {3, {}, {Started(3, 0, 2)}}}},
        {"with every record busy a device waits, told once, for the first freed",
         WatchRows::FreedAtUnitEnd,
         std::nullopt,
         std::nullopt,
         {{9, {}, eightStart}, {9, {}, {}}, {UNITS_END, {}, allEightEnd}}},
        {"a device gone while its unit runs is told and forgotten; back, it is a new attachment",
         WatchRows::FreedAtUnitEnd,
         std::nullopt,
         std::nullopt,
         {{2, {}, {Started(1, 0, 0), Started(2, 1, 1)}},
          {2, {0}, {"stopped row 0", "left row 0"}},
          {2, {}, {Started(3, 2, 0)}},
          {UNITS_END, {}, {Ended(1, 0), Ended(2, 1), Ended(3, 2)}},
          {2, {}, {}}}},
        {"rows held until gone: a row is freed only when its device goes",
         WatchRows::HeldUntilGone,
         std::nullopt,
         std::nullopt,
         {{1, {}, {Started(1, 0, 0)}},
          {UNITS_END, {}, {Ended(1, 0)}},
          {2, {}, {Started(2, 1, 1)}},
          {2, {0}, {"freed row 0"}},
          {3, {0}, {Started(3, 0, 2)}}}},
        {"on named ports a device takes its port's record; one on no listed port is left alone",
         WatchRows::HeldUntilGone,
         "fake-2,fake-0",
         std::nullopt,
         {{3, {}, {"left alone fake/d1", Started(1, 1, 0), Started(2, 0, 2)}},
          {3, {}, {}},
          {UNITS_END, {}, {Ended(1, 1), Ended(2, 0)}},
          {3, {0, 1}, {"freed row 1"}},
          {3, {}, {"left alone fake/d1", Started(3, 1, 0)}}}},
        {"a count of units takes no more devices once reached",
         WatchRows::FreedAtUnitEnd,
         std::nullopt,
         2,
         {{3, {}, {Started(1, 0, 0), Started(2, 1, 1)}},
          {UNITS_END, {}, {Ended(1, 0), Ended(2, 1)}},
          {4, {}, {}}}},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PortList> ports;
        if (c.ports) {
            ports = *PortList::Parse(*c.ports);
        }
        WatchBench bench(c.rows, std::move(ports), c.maxUnits);
        ASSERT_TRUE(bench.Ready());
        int number = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(++number);
            if (step.count == UNITS_END) {
                ASSERT_TRUE(bench.EndUnits());
            } else {
                ASSERT_TRUE(bench.Attach(step.count, step.unplugged));
            }
            EXPECT_EQ(bench.view.Take(), step.told);
        }
    }
}

class RootWords final : public run::WatchView {
public:
    void OnUnitStarted(int, int, const DeviceEntry&) override {}
    void OnUnitEnded(const run::UnitEnd&) override {}
    void OnLeftAlone(const DeviceEntry&) override {}
    void OnWaiting(const DeviceEntry&) override {}
    void OnDownloadStopped(const run::ReplyStop&) override {}
    void OnImageChanged(const std::string&) override {}
    void OnDeviceLeft(int) override {}
    void OnRowFreed(int) override {}
    void OnDeviceRootGone(const std::string& deviceRoot) override { said.push_back(deviceRoot); }

    std::vector<std::string> said;
};

TEST(LineWatch, ADeviceRootThatGoesIsSaidOnceEachTimeItGoes) {
    const TempDir dir;
    const std::string root = dir.PathOf("root");
    std::filesystem::create_directories(root);
    const DeviceAccessOptions forms{false, root};
    auto events = ArrivalEvents::Open(forms);
    ASSERT_TRUE(events) << events.error();
    DeviceAccess access(forms);
    EventLog log;
    RecordingOwner owner(log);
    VirtualPacer pacer(log);
    run::DownloadRun downloads("test", 1.0, std::nullopt, owner);
    RootWords view;
    run::LineWatch watch(
        {downloads, g_deviceRecords, access, *events, pacer, nullptr, view, "test"}, std::nullopt);
    // Waits for the root's events, then lets the watch take them.
    const auto eventsTaken = [&] {
        pollfd waited{watch.EventFd(), POLLIN, 0};
        const bool woken = ::poll(&waited, 1, WAIT_MS) == 1;
        watch.OnEvents();
        return woken;
    };

    watch.OnEvents();
    EXPECT_TRUE(view.said.empty());
    for (int going = 1; going <= 2; ++going) {
        SCOPED_TRACE(going);
        std::filesystem::remove(root);
        ASSERT_TRUE(eventsTaken());
        watch.OnEvents();
        EXPECT_EQ(view.said, std::vector<std::string>(static_cast<std::size_t>(going), root));
        std::filesystem::create_directories(root);
        ASSERT_TRUE(eventsTaken());
        EXPECT_EQ(view.said.size(), static_cast<std::size_t>(going)) << "said while it is there";
    }
}

}  // namespace
}  // namespace kestrel::testing
