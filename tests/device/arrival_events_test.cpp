// File-form arrival events: every step of a device folder's coming and going wakes the watch, and
// the folders that left are named, also when the class folder itself comes late.
#include "device/arrival_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "engine/constants.h"
#include "tests/support/temp_dir.h"

namespace kestrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int WAIT_MS = 5000;

bool Readable(const ArrivalEvents& events, int timeoutMs) {
    pollfd waited{events.Fd(), POLLIN, 0};
    return ::poll(&waited, 1, timeoutMs) == 1;
}

TEST(ArrivalEvents, EachStepOfAFileFormDeviceWakesTheWatchAndADepartureIsNamed) {
    const testing::TempDir root;
    auto events = ArrivalEvents::Open({false, root.Path().string()});
    ASSERT_TRUE(events) << events.error();
    EXPECT_FALSE(Readable(*events, 0));
    const std::filesystem::path classFolder = root.Path() / std::string(DEVICE_INTERFACE_CLASS);
    const std::filesystem::path device = classFolder / "dev0";

    // The class folder comes after the watch began; the device's folder before its pipe.
    const std::function<void()> steps[] = {
        [&] { std::filesystem::create_directory(classFolder); },
        [&] { std::filesystem::create_directory(device); },
        [&] { ASSERT_EQ(::mkfifo((device / std::string(PIPE_OUT_NAME)).c_str(), 0600), 0); },
    };
    for (const auto& step : steps) {
        step();
        ASSERT_TRUE(Readable(*events, WAIT_MS));
        EXPECT_THAT(events->Take(), IsEmpty());
        EXPECT_FALSE(Readable(*events, 0));
    }

    std::filesystem::rename(device, root.Path() / "away");
    ASSERT_TRUE(Readable(*events, WAIT_MS));
    EXPECT_THAT(events->Take(), ElementsAre(device.string()));
    std::filesystem::rename(root.Path() / "away", device);
    std::filesystem::remove_all(device);
    ASSERT_TRUE(Readable(*events, WAIT_MS));
    EXPECT_THAT(events->Take(), ElementsAre(device.string()));
}

// A restarted simulator or driver takes its device root away and makes it again: the watch is
// told it is missing until then, and hears the devices in the new one.
TEST(ArrivalEvents, ADeviceRootMadeAgainIsWatchedAgain) {
    const testing::TempDir dir;
    const std::filesystem::path parent = dir.Path() / "sim";
    const std::filesystem::path root = parent / "root";
    const std::filesystem::path device = root / std::string(DEVICE_INTERFACE_CLASS) / "dev0";
    const struct {
        const char* what;
        std::function<void()> takeAway;
    } cases[] = {
        {"removed", [&] { std::filesystem::remove_all(root); }},
        {"moved away",
         [&] {
             std::filesystem::remove_all(dir.Path() / "old");
             std::filesystem::rename(root, dir.Path() / "old");
         }},
        {"removed with its parent", [&] { std::filesystem::remove_all(parent); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(device);
        auto events = ArrivalEvents::Open({false, root.string()});
        ASSERT_TRUE(events) << events.error();
        EXPECT_EQ(events->MissingDeviceRoot(), std::nullopt);

        c.takeAway();
        ASSERT_TRUE(Readable(*events, WAIT_MS));
        events->Take();
        EXPECT_EQ(events->MissingDeviceRoot(), root.string());

        std::filesystem::create_directories(device);
        ASSERT_TRUE(Readable(*events, WAIT_MS)) << "the root made again";
        events->Take();
        EXPECT_EQ(events->MissingDeviceRoot(), std::nullopt);
        while (Readable(*events, 0)) {
            events->Take();
        }
        ASSERT_EQ(::mkfifo((device / std::string(PIPE_OUT_NAME)).c_str(), 0600), 0);
        ASSERT_TRUE(Readable(*events, WAIT_MS)) << "the device's pipe in the new root";
        events->Take();
        std::filesystem::remove_all(device);
        ASSERT_TRUE(Readable(*events, WAIT_MS));
        EXPECT_THAT(events->Take(), ElementsAre(device.string()));
    }
}

TEST(ArrivalEvents, ADeviceRootThatCannotBeWatchedIsSaid) {
    const testing::TempDir root;
    const auto events = ArrivalEvents::Open({false, root.PathOf("missing")});
    ASSERT_FALSE(events);
    EXPECT_THAT(events.error(), ::testing::HasSubstr("missing"));
}

}  // namespace
}  // namespace kestrel
