// Discovery over the forms' combined listing: order, the limit of eight, a probe that fails, the
// routing of each pipe to the form that listed its device, and the devices a port list takes.
#include "device/device_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "device/file_form.h"
#include "device/port_list.h"
#include "engine/messages.h"
#include "tests/support/event_log.h"
#include "tests/support/fake_form.h"
#include "tests/support/recording_owner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace.h"

namespace kestrel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A folder that the file form takes for a device: it holds a pipe "PIPE01".
void MakeDeviceFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    ASSERT_EQ(mkfifo((folder / "PIPE01").c_str(), 0600), 0);
}
using ::testing::IsEmpty;

constexpr const char* UNTOUCHED = "untouched";

using Forms = std::vector<std::unique_ptr<DiscoveryForm>>;

// Adds a fake form, its devices on ports, to those a DeviceAccess will ask, in order, and returns
// it to look at.
testing::FakeForm& AddForm(Forms& forms, std::string name, int count,
                           std::optional<int> failingProbe = std::nullopt,
                           std::string advice = "") {
    auto form = std::make_unique<testing::FakeForm>(std::move(name), count);
    form->onPorts = true;
    form->failingProbe = failingProbe;
    form->advice = std::move(advice);
    testing::FakeForm& added = *form;
    forms.push_back(std::move(form));
    return added;
}

class Discovery : public ::testing::Test {
protected:
    Discovery() : owner(log) {
        for (auto& record : records) {
            record.devicePath = UNTOUCHED;
        }
    }

    std::vector<std::string> StoredPaths(int count) const {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(records[i].devicePath);
        }
        return paths;
    }
    bool UntouchedFrom(int first) const {
        return std::all_of(records.begin() + first, records.end(), [](const DeviceRecord& record) {
            return record.devicePath == UNTOUCHED;
        });
    }
    std::vector<std::string> Boxes() const { return log.Trace({testing::EventKind::ErrorBox}); }

    testing::EventLog log;
    testing::RecordingOwner owner;
    std::array<DeviceRecord, MAX_DEVICES> records;
};

TEST_F(Discovery, FileFormListsDeviceFoldersInNameOrder) {
    testing::TempDir root;
    const auto classFolder = root.Path() / DEVICE_INTERFACE_CLASS;
    for (const char* name : {"dev2", "dev10", "a", "dev1"}) {
        MakeDeviceFolder(classFolder / name);
    }
    DeviceAccess access(DeviceAccessOptions{false, root.Path().string()});

    const int found = access.FindDevices(owner, records);

    ASSERT_EQ(found, 4);
    EXPECT_THAT(StoredPaths(4),
                ElementsAre((classFolder / "a").string(), (classFolder / "dev1").string(),
                            (classFolder / "dev10").string(), (classFolder / "dev2").string()));
    EXPECT_TRUE(UntouchedFrom(4));
    EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(Discovery, NoRootOrNoClassFolderFindsNothingAndSaysNothing) {
    testing::TempDir root;
    for (const auto& deviceRoot : {root.Path().string(), root.PathOf("missing")}) {
        DeviceAccess access(DeviceAccessOptions{false, deviceRoot});
        EXPECT_EQ(access.FindDevices(owner, records), 0);
    }
    EXPECT_TRUE(UntouchedFrom(0));
    EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(Discovery, FileFormPassesOverEntriesThatAreNoDeviceFoldersAndListsEachDeviceOnce) {
    testing::TempDir root;
    const auto classFolder = root.Path() / DEVICE_INTERFACE_CLASS;
    MakeDeviceFolder(classFolder / "dev1");
    MakeDeviceFolder(classFolder / "dev3");
    std::filesystem::create_directories(classFolder / "a-stray-folder");
    root.Write(std::string(DEVICE_INTERFACE_CLASS) + "/a-stray-file", "not a device folder");
    root.Write(std::string(DEVICE_INTERFACE_CLASS) + "/dev2", "not a device folder");
    std::filesystem::create_directory_symlink("missing", classFolder / "broken-link");
    // The same device reached again: listed once, by its own folder's name.
    std::filesystem::create_directory_symlink(classFolder / "dev3", classFolder / "dev0");
    MakeDeviceFolder(root.Path() / "outside");
    std::filesystem::create_directory_symlink(root.Path() / "outside", classFolder / "dev4");
    DeviceAccess access(DeviceAccessOptions{false, root.Path().string()});

    EXPECT_EQ(access.FindDevices(owner, records), 3);

    EXPECT_THAT(StoredPaths(3),
                ElementsAre((classFolder / "dev1").string(), (classFolder / "dev3").string(),
                            (classFolder / "dev4").string()));
    EXPECT_TRUE(UntouchedFrom(3));
    EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(Discovery, AsksAtMostEightAcrossFormsInFormOrder) {
    Forms forms;
    testing::FakeForm& usb = AddForm(forms, "usb", 3);
    testing::FakeForm& file = AddForm(forms, "file", 7);
    DeviceAccess access(std::move(forms));

    EXPECT_EQ(access.FindDevices(owner, records), MAX_DEVICES);

    EXPECT_THAT(usb.probed, ElementsAre("usb/d0", "usb/d1", "usb/d2"));
    EXPECT_THAT(file.probed, ElementsAre("file/d0", "file/d1", "file/d2", "file/d3", "file/d4"));
    EXPECT_THAT(StoredPaths(MAX_DEVICES), ElementsAre("usb/d0", "usb/d1", "usb/d2", "file/d0",
                                                      "file/d1", "file/d2", "file/d3", "file/d4"));
    EXPECT_EQ(access.ListDevices().size(), 10u);
}

TEST_F(Discovery, AFailedProbeShowsTheBoxThenTheFormsAdviceAndStops) {
    struct Case {
        std::string advice;
        std::vector<std::string> boxes;
    };
    const std::string standard =
        testing::trace::ErrorBox(NO_DEVICE_ROW, TEXT_CANNOT_OPEN_FILE, TITLE_FILE_ERROR);
    const Case cases[] = {
        {"", {standard}},
        {"Ask for access.",
         {standard, testing::trace::ErrorBox(NO_DEVICE_ROW, "Ask for access.", TITLE_FILE_ERROR)}},
    };
    for (const auto& c : cases) {
        testing::EventLog boxLog;
        testing::RecordingOwner boxOwner(boxLog);
        Forms forms;
        testing::FakeForm& scripted = AddForm(forms, "usb", 5, 2, c.advice);
        DeviceAccess access(std::move(forms));

        EXPECT_EQ(access.FindDevices(boxOwner, records), 2);
        EXPECT_THAT(scripted.probed, ElementsAre("usb/d0", "usb/d1", "usb/d2"));
        EXPECT_THAT(boxLog.Trace({testing::EventKind::ErrorBox}), ElementsAreArray(c.boxes));
    }
}

TEST_F(Discovery, LinksRoutePipesToTheFormThatListedTheDevice) {
    Forms forms;
    testing::FakeForm& one = AddForm(forms, "one", 1);
    testing::FakeForm& two = AddForm(forms, "two", 1);
    // Each form answers reads of its own length, so a read routed wrong is seen by its count.
    one.links.ScriptReads({testing::Reply("ACK"), testing::Waiting("N")});
    two.links.ScriptReads({testing::Reply("NAK!")});
    DeviceAccess access(std::move(forms));
    ASSERT_EQ(access.FindDevices(owner, records), 2);
    LinkBackend& links = access.Links();
    const std::stop_token noStop;

    EXPECT_FALSE(links.Open("elsewhere/d0/PIPE01", noStop));
    const auto toTwo = links.Open("two/d0/PIPE01", noStop);
    const auto toOne = links.Open("one/d0/PIPE00", noStop);
    ASSERT_TRUE(toTwo && toOne);
    const std::uint8_t bytes[5] = {};
    links.Write(*toTwo, bytes, noStop);
    std::uint8_t buffer[4];
    EXPECT_EQ(links.Read(*toOne, buffer, noStop), 3u);
    EXPECT_EQ(links.ReadWaiting(*toOne, buffer, noStop), 1u);
    links.Close(*toTwo);
    links.Close(*toOne);

    namespace trace = testing::trace;
    EXPECT_THAT(one.log.Trace(),
                ElementsAre(trace::Open("one/d0/PIPE00"), trace::Read(4, "ACK"),
                            trace::ReadWaiting(4, "N"), trace::Close("one/d0/PIPE00")));
    EXPECT_THAT(two.log.Trace(), ElementsAre(trace::Open("two/d0/PIPE01"), trace::Write(5),
                                             trace::Close("two/d0/PIPE01")));
}

// USB devices are on their port paths, file-form devices on their folders' names.
TEST_F(Discovery, APortListTakesItsDevicesInDiscoveryOrderAndNeverTouchesTheOthers) {
    testing::TempDir root;
    const auto classFolder = root.Path() / DEVICE_INTERFACE_CLASS;
    for (const char* name : {"dev0", "dev1", "dev2"}) {
        MakeDeviceFolder(classFolder / name);
    }
    Forms forms;
    testing::FakeForm& usb = AddForm(forms, "usb", 3);
    forms.push_back(std::make_unique<FileForm>(root.Path().string()));
    DeviceAccess access(std::move(forms), *PortList::Parse("dev2,usb-1,dev0"));

    ASSERT_EQ(access.FindDevices(owner, records), 3);

    EXPECT_THAT(StoredPaths(3), ElementsAre("usb/d1", (classFolder / "dev0").string(),
                                            (classFolder / "dev2").string()));
    EXPECT_TRUE(UntouchedFrom(3));
    EXPECT_THAT(usb.probed, ElementsAre("usb/d1"));
    std::vector<std::string> leftAlone;
    for (const DeviceEntry& entry : access.LeftAlone()) {
        leftAlone.push_back(entry.devicePath);
    }
    EXPECT_THAT(leftAlone, ElementsAre("usb/d0", "usb/d2", (classFolder / "dev1").string()));
    EXPECT_EQ(access.ListDevices().size(), 3u);
    EXPECT_FALSE(access.Links().Open("usb/d0/PIPE01", std::stop_token()));
    EXPECT_THAT(usb.log.Trace({testing::EventKind::Open}), IsEmpty());
}

TEST(PortListTest, EveryEntryMustNameOnePortOnce) {
    struct Case {
        const char* list;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"1-1.3", std::nullopt},
        {"1-1.3,1-1.4,dev0", std::nullopt},
        {"", "the port list names no port"},
        {" ", "the port list names no port"},
        {" \t, ", "the port list has an empty entry"},
        {" 1-1.3 ,\tdev0", std::nullopt},
        {"1-1.3, ,dev0", "the port list has an empty entry"},
        {"dev0, dev0", "the port dev0 is listed twice"},
        {"1-1.3,", "the port list has an empty entry"},
        {",1-1.3", "the port list has an empty entry"},
        {"1-1.3,,1-1.4", "the port list has an empty entry"},
        {"1-1.3,1-1.4,1-1.3", "the port 1-1.3 is listed twice"},
        {"A1=1-1.3,A2 = 1-1.4,dev0", std::nullopt},
        {"=1-1.3", "a place name is empty"},
        {" =1-1.3", "a place name is empty"},
        {"A1=", "the entry 'A1=' names no port"},
        {"A1=1-1.3=2", "the entry 'A1=1-1.3=2' has more than one '='"},
        {"A1=1-1.3,A1=1-1.4", "the place A1 is named twice"},
        {"dev0=1-1.3,dev0", "the place dev0 is named twice"},
        {"A1=1-1.3,B1=1-1.3", "the port 1-1.3 is listed twice"},
        {"line/A1=1-1.3",
         "the place name 'line/A1' holds '/': '/' divides the line broker's "
         "topic levels, which place names become, and '+' and '#' are its "
         "wildcards"},
        {"A+=1-1.3",
         "the place name 'A+' holds '+': '/' divides the line broker's topic levels, "
         "which place names become, and '+' and '#' are its wildcards"},
        {"#1=1-1.3",
         "the place name '#1' holds '#': '/' divides the line broker's topic levels, "
         "which place names become, and '+' and '#' are its wildcards"},
        {"A\x01=1-1.3", "the place name 'A\x01' holds a control character"},
    };
    for (const auto& c : cases) {
        const auto parsed = PortList::Parse(c.list);
        EXPECT_EQ(parsed ? std::nullopt : std::optional(parsed.error()), c.refusal) << c.list;
    }
    const auto trimmed = PortList::Parse(" 1-1.3 ,\tdev0");
    ASSERT_TRUE(trimmed);
    EXPECT_THAT(trimmed->Ports(), ElementsAre("1-1.3", "dev0"));

    // A plain port is its own place, and the list reads back as it was meant.
    const auto named = PortList::Parse(" A1 = 1-1.3 ,dev0");
    ASSERT_TRUE(named);
    EXPECT_THAT(named->Ports(), ElementsAre("1-1.3", "dev0"));
    EXPECT_THAT(named->Places(), ElementsAre("A1", "dev0"));
    EXPECT_EQ(named->Text(), "A1=1-1.3,dev0");
    EXPECT_EQ(named->PlaceOf({"usb", "/dev/bus/usb/001/007", "1-1.3", ""}), "A1");
    EXPECT_EQ(named->PlaceOf({"file", "/bench/class/dev0", "", ""}), "dev0");
    EXPECT_EQ(named->PlaceOf({"file", "/bench/class/dev1", "", ""}), std::nullopt);
}

TEST(PortListTest, TakesADeviceByItsPortOnlyAsWritten) {
    const auto ports = PortList::Parse("1-1.3,dev0");
    ASSERT_TRUE(ports);
    struct Case {
        DeviceEntry entry;
        bool taken;
    };
    const Case cases[] = {
        {{"usb", "/dev/bus/usb/001/007", "1-1.3", "SN1"}, true},
        {{"usb", "/dev/bus/usb/001/008", "1-1.30", ""}, false},
        {{"usb", "/dev/bus/usb/001/009", "", ""}, false},
        {{"file", "/bench/class/dev0", "", ""}, true},
        {{"file", "/bench/class/dev00", "", ""}, false},
        // A USB device whose device node happens to end in a listed folder name is not taken.
        {{"usb", "/x/dev0", "2-1", ""}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ports->Takes(c.entry), c.taken) << c.entry.devicePath;
    }
}

}  // namespace
}  // namespace kestrel
