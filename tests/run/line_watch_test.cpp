// The line watch's word on its device root: said once each time the root goes, never while it is
// there, and not again until it has come back and gone once more.
#include "run/line_watch.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/event_log.h"
#include "tests/support/recording_owner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_pacer.h"

namespace kestrel::testing {
namespace {

constexpr int WAIT_MS = 5000;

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
