// The bench the window remembers: slots and ports kept from one window to the next, a remembered
// file that changed told in its tool tip and one box, a file that cannot be had said once and left.
#include "ui/bench_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "engine/name_field.h"
#include "tests/support/temp_dir.h"
#include "ui/kestrel_dlg.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

namespace kestrel::test {
namespace {

// Checks the file that remembers a bench, for the most part through real windows: what one window
// leaves, the next must recall. The fixture points XDG_CONFIG_HOME into its own temporary folder,
// so the bench.json there outlives each window that Start builds and Close tears down. Between the
// two, tests change the remembered images or put something else in place of the file. They then
// compare slots, tool tips, the boxes a BoxWatcher saw and the text left on disk. The constant
// bounds each wait for the window's loop, in milliseconds.
constexpr int WAIT_MS = 20000;

// Only for lists that parse: the result is dereferenced without a test.
PortList Ports(const std::string& text) {
    return *PortList::Parse(text);
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An environment variable set for one test and put back after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // Copied before the setenv below, which may invalidate the pointer getenv returned.
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again, not left empty, since a program can
    // tell the two apart.
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Kept as a pointer, so the name must outlive this object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

class BenchMemoryTest : public ::testing::Test {
protected:
    // Also ends the window of a test that a failed ASSERT left early.
    ~BenchMemoryTest() override { Close(); }

    // A window started as the program starts one on a bench: the ports given, else the remembered
    // ones. Its discovery finds no device, so that a Download ends at once.
    void Start(std::optional<PortList> given = std::nullopt,
               std::optional<std::string> givenStation = std::nullopt,
               std::optional<publish::PublishOptionTexts> givenPublishing = std::nullopt) {
        // The records are global and outlast a window, so whatever an earlier one left in them is
        // cleared before the next is built.
        for (DeviceRecord& record : g_deviceRecords) {
            ClearRecord(record);
        }
        auto form = FakeDevices();
        form->count = 0;
        std::vector<std::unique_ptr<DiscoveryForm>> forms;
        forms.push_back(std::move(form));
        // The memory comes first: the ports for access are taken from it, and the window is handed
        // both. Its path follows XDG_CONFIG_HOME, which configHome has set by then.
        bench.emplace(BenchMemoryPath());
        access.emplace(std::move(forms), bench->PortsToUse(std::move(given)));
        window.emplace(*access, pacer, std::nullopt, &*bench);
        auto line = MakeWindowLine(bench->StationToUse(std::move(givenStation)),
                                   bench->PublishToUse(std::move(givenPublishing)));
        ASSERT_TRUE(line) << line.error();
        window->SetLine(std::move(*line));
        window->Create();
    }
    // Ends the window as the operator does.
    void Close() {
        // Calling this again, or before any Start, does nothing: the window is gone and the resets
        // find empty optionals. The window is destroyed before access and bench because it was
        // built on them.
        if (window) {
            static_cast<QDialog&>(*window).done(IDCANCEL);
        }
        window.reset();
        access.reset();
        bench.reset();
    }
    // Whether the window's loop ran what it had queued so far (its boxes among them) and no box
    // is left open, before the deadline.
    bool Settle(const BoxWatcher& boxes) {
        // Events posted to one object are handled in order, so once ran is true the window has
        // begun whatever it had queued earlier. That is not enough by itself: an open box can run
        // a loop of its own, in which this call arrives while the box is still up. Hence the
        // second condition.
        bool ran = false;
        QMetaObject::invokeMethod(
            &*window, [&ran] { ran = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&] { return ran && boxes.OpenBox() == nullptr; }, WAIT_MS);
    }
    std::size_t BoxesWith(const BoxWatcher& boxes, const QString& part) const {
        return static_cast<std::size_t>(
            std::count_if(boxes.Seen().begin(), boxes.Seen().end(),
                          [&](const SeenBox& box) { return box.text.contains(part); }));
    }
    std::string PathText(int slot) const {
        return window->GetDlgItemText(PATH_IDS[slot]).toStdString();
    }
    std::string ToolTip(int slot) const {
        return qobject_cast<QLineEdit*>(window->GetDlgItem(PATH_IDS[slot]))
            ->toolTip()
            .toStdString();
    }
    std::string MemoryPath() const { return folder.PathOf("config/kestrel/bench.json"); }
    // A file of size bytes whose times are an hour back, so that any write to it moves them.
    std::string Backdated(const std::string& name, std::size_t size) const {
        const std::vector<std::uint8_t> bytes(size, 0x5a);
        return folder.WriteBackdated(name, bytes);
    }
    // The window shows no remembered slot.
    void ExpectEmptySlots() const {
        // The path the window holds and the text it shows are checked apart, since one could be
        // filled without the other. With every slot empty, Download must be disabled as well.
        for (int slot = 0; slot < MAX_SLOTS; ++slot) {
            EXPECT_EQ(window->SlotPath(slot), "");
            EXPECT_EQ(PathText(slot), "");
        }
        EXPECT_FALSE(window->GetDlgItem(IDC_DOWNLOAD)->isEnabled());
    }

    // The order of these members matters. configHome takes its value from folder, pacer logs into
    // pauses, and the window is built from access, pacer and bench. Destruction runs backwards, so
    // the environment is put back before the folder object goes.
    testing::TempDir folder;
    ScopedEnv configHome{"XDG_CONFIG_HOME", folder.PathOf("config")};
    testing::EventLog pauses;
    testing::VirtualPacer pacer{pauses};
    std::optional<BenchMemory> bench;
    std::optional<DeviceAccess> access;
    std::optional<CKestrelDlg> window;
};

// An absolute XDG_CONFIG_HOME is used as it is; a relative one is ignored, as the XDG base
// directory rules ask, and .config under HOME takes its place.
TEST(BenchMemoryPath, FollowsTheConfigHomeOrFallsBackUnderHome) {
    const struct {
        const char* configHome;
        std::string expected;
    } cases[] = {
        {"/c", "/c/kestrel/bench.json"},
        {"relative", "/h/.config/kestrel/bench.json"},
    };
    const ScopedEnv home("HOME", "/h");
    for (const auto& item : cases) {
        // Made anew for each case, so the variable is back at its earlier value before the next
        // case sets it.
        const ScopedEnv configHome("XDG_CONFIG_HOME", item.configHome);
        EXPECT_EQ(BenchMemoryPath(), item.expected);
    }
}

// The first window is given ports and two slots. The starts after it recall them, and show that
// given ports also replace the remembered ones for later windows.
TEST_F(BenchMemoryTest, SlotsAndPortsAreKeptFromOneWindowToTheNextAndGivenPortsWin) {
    const std::string boot = folder.Write("images/EBOOT.nb0", std::string(1000, 'b'));
    const std::string os = folder.Write("images/NK.bin", std::string(70000, 'n'));
    BoxWatcher boxes;
    Start(Ports("1-1.3,1-1.4"));
    window->SetSlotPath(0, boot);
    window->SetSlotPath(1, os);
    // A Download remembers them, before the window ends.
    window->OnDownload();
    // A second BenchMemory reads the file while the window is still open, so this sees what
    // Download wrote and cannot be satisfied by a save at Close.
    EXPECT_EQ(BenchMemory(MemoryPath()).Recalled().imageSlots[1].path, os);
    Close();
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text.toStdString(), TEXT_NO_DEVICE);

    // The rows depend on their order: the first finds the ports of the window above, the second is
    // given 2-1, and the third, given none, must find 2-1 and no longer 1-1.3,1-1.4.
    const struct {
        std::optional<std::string> given;
        std::string used;
    } starts[] = {{std::nullopt, "1-1.3,1-1.4"}, {"2-1", "2-1"}, {std::nullopt, "2-1"}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.used);
        Start(start.given ? std::optional(Ports(*start.given)) : std::nullopt);
        ASSERT_TRUE(access->Ports());
        EXPECT_EQ(access->Ports()->Text(), start.used);
        EXPECT_EQ(window->SlotPath(0), boot);
        EXPECT_EQ(PathText(0), boot);
        EXPECT_EQ(window->SlotPath(1), os);
        EXPECT_EQ(PathText(1), os);
        EXPECT_EQ(ToolTip(1), "");
        EXPECT_EQ(window->SlotPath(2), "");
        EXPECT_TRUE(window->GetDlgItem(IDC_DOWNLOAD)->isEnabled());
        ASSERT_TRUE(Settle(boxes));
        Close();
    }
    // Still the single box of the first Download: recalling files that did not change raised none
    // in three starts.
    EXPECT_EQ(boxes.Seen().size(), 1u);
    // The test itself created neither the folder nor the file, so these modes come from the code
    // that saves: both are open to their owner alone.
    for (const auto& [path, mode] :
         {std::pair{folder.PathOf("config/kestrel"), 0700u}, std::pair{MemoryPath(), 0600u}}) {
        // The word struct is needed, because stat alone names the function.
        struct stat facts {};
        ASSERT_EQ(stat(path.c_str(), &facts), 0) << path;
        EXPECT_EQ(facts.st_mode & 0777, mode) << path;
    }
    // Written whole: the new file that took its place left nothing beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.PathOf("config/kestrel")),
                            std::filesystem::directory_iterator()),
              1);
}

// No Download is pressed here, so starting and closing a window must be enough to keep the options
// and the station.
TEST_F(BenchMemoryTest, ThePublishingOptionsAndTheStationAreKeptButNeverThePassword) {
    const ScopedEnv stateHome("XDG_STATE_HOME", folder.PathOf("state"));
    const std::string password = "s3cret-Word";
    const std::string passwordFile = folder.Write("pw", password + "\n");
    ::chmod(passwordFile.c_str(), 0600);
    publish::PublishOptionTexts given;
    // Port 1 takes no connection: the window goes on without its broker.
    given.url = "mqtt://127.0.0.1:1";
    given.user = "bench";
    given.passwordFile = passwordFile;
    given.topicRoot = "plant/b2";
    given.linger = "0";
    // User, password file and topic root stay unset here, so the third row would show it if values
    // remembered from the first set were mixed into this one.
    publish::PublishOptionTexts other;
    other.url = "mqtt://127.0.0.1:2";
    other.linger = "0";
    // All rows share one bench.json, each starting from what the row before left. The second gives
    // nothing and must find B2 with the first options; the last changes the station alone and must
    // still find the options of the third.
    const struct {
        const char* what;
        std::optional<std::string> station;
        std::optional<publish::PublishOptionTexts> publishing;
        std::optional<std::string> keptStation;
        publish::PublishOptionTexts kept;
    } starts[] = {
        {"given", "B2", given, "B2", given},
        {"remembered", std::nullopt, std::nullopt, "B2", given},
        // Given together, they replace the remembered ones together.
        {"others given", std::nullopt, other, "B2", other},
        {"another station", "B3", std::nullopt, "B3", other},
    };
    BoxWatcher boxes;
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        Start(std::nullopt, start.station, start.publishing);
        Close();
        const BenchSettings kept = BenchMemory(MemoryPath()).Recalled();
        EXPECT_EQ(kept.station, start.keptStation);
        ASSERT_TRUE(kept.publish);
        EXPECT_EQ(kept.publish->url, start.kept.url);
        EXPECT_EQ(kept.publish->user, start.kept.user);
        EXPECT_EQ(kept.publish->passwordFile, start.kept.passwordFile);
        EXPECT_EQ(kept.publish->topicRoot, start.kept.topicRoot);
        EXPECT_EQ(kept.publish->linger, start.kept.linger);
        // The raw text is searched, not a parsed field, so the password would be found under
        // whatever key it was stored. Only the path of its file may be there.
        EXPECT_EQ(ReadText(MemoryPath()).find(password), std::string::npos);
    }
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(BenchMemoryTest, ARememberedFileThatChangedIsToldInItsToolTipAndOneBox) {
    // Each change runs while no window is open. Appending one byte to 100 gives 101 and a new
    // time, so two reasons are told; rewriting 100 bytes leaves the size alone and tells only the
    // time.
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;
        std::string told;
    } cases[] = {
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << 'x'; },
         "its size is 101 bytes, was 100, it was modified"},
        {"rewritten in place",
         [](const std::string& path) { std::ofstream(path) << std::string(100, 'y'); },
         "it was modified"},
        {"replaced by a copy of the same size and time",
         [](const std::string& path) {
             // The copy is made while the original still exists, so it must get an inode of its
             // own. With size and time made equal and the rename done, only the file's identity
             // tells the two apart.
             const std::string copy = path + ".copy";
             std::filesystem::copy_file(path, copy);
             std::filesystem::last_write_time(copy, std::filesystem::last_write_time(path));
             std::filesystem::rename(copy, path);
         },
         "another file is in its place"},
        {"removed", [](const std::string& path) { std::filesystem::remove(path); },
         "the file is gone (No such file or directory)"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Each case has its own image folder, so it never works on files an earlier case changed
        // or removed.
        const std::string images = std::string("images/") + item.name + "/";
        // Slot 1's name is longer than the device's name field: both tool tips show.
        const std::string paths[] = {
            Backdated(images + "NK_WINCE600_ARMV4I_RELEASE_BUILD.bin", 100),
            Backdated(images + "EBOOT.nb0", 100),
            Backdated(images + "os.bin", 100),
        };
        BoxWatcher boxes;
        Start();
        for (int slot = 0; slot < 3; ++slot) {
            window->SetSlotPath(slot, paths[slot]);
        }
        Close();
        // The first and third files change and the second does not: the box must name two slots
        // and leave the middle one out.
        item.change(paths[0]);
        item.change(paths[2]);

        Start();
        ASSERT_TRUE(Settle(boxes));
        // Both changes share one box. Its text counts slots from 1, so indexes 0 and 2 here read
        // Slot 1 and Slot 3.
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text.toStdString(),
                  "Remembered files changed since they were last used:\nSlot 1, " + paths[0] +
                      ": " + item.told + ".\nSlot 3, " + paths[2] + ": " + item.told + ".");
        const std::string toolTip = "Changed since it was last used: " + item.told + ".";
        // The long name has a warning of its own, which must stay in the tool tip: it comes first,
        // and the change follows on a new line.
        const std::optional<std::string> cut = SlotNameWarning(paths[0]);
        ASSERT_TRUE(cut);
        EXPECT_EQ(ToolTip(0), *cut + "\n" + toolTip);
        EXPECT_EQ(ToolTip(1), "");
        EXPECT_EQ(ToolTip(2), toolTip);
        // A changed file keeps its slot, and so does a removed one: the path is still held and
        // shown.
        for (int slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(window->SlotPath(slot), paths[slot]);
            EXPECT_EQ(PathText(slot), paths[slot]);
        }
        // Another file in the slot is not the one that changed.
        window->SetDlgItemText(PATH_IDS[2], QString::fromStdString(paths[1]));
        // The path now shown is that of the unchanged file with a short name, so neither reason
        // for a tool tip remains.
        EXPECT_EQ(ToolTip(2), "");
        Close();
    }
}

TEST_F(BenchMemoryTest, AFileThatCannotBeReadIsSaidOnceAndTheWindowStartsEmpty) {
    // This slot is well formed, so a case built on it is refused for its one flaw and not for the
    // slot.
    const std::string slot = R"({"path": "/images/NK.bin", "file": null})";
    // One slot and these four nulls make the five entries a readable file has; the case with four
    // slots has one too few.
    const std::string empties = "null, null, null, null";
    // The flaws move inwards, from text that does not parse, through the slots and ports, to the
    // publishing options and the station. The last case is sheer length: 2 << 20 is 2,097,152
    // spaces.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", R"({"slots": [)"},
        {"not an object", "[1, 2, 3]"},
        {"four slots", R"({"slots": [)" + slot + ", null, null, null], \"ports\": null}"},
        {"no port list", R"({"slots": [)" + slot + ", " + empties + "]}"},
        {"a slot without its file",
         R"({"slots": [{"path": "/x"}, )" + empties + R"(], "ports": null})"},
        {"a file without its inode",
         R"({"slots": [{"path": "/x", "file": {"size": 1, "modifiedNs": 2, "device": 3}}, )" +
             empties + R"(], "ports": null})"},
        {"a port listed twice",
         R"({"slots": [)" + slot + ", " + empties + R"(], "ports": "1-1,1-1"})"},
        {"a port for no row",
         R"({"slots": [)" + slot + ", " + empties + R"(], "ports": "a,b,c,d,e,f,g,h,i"})"},
        {"publishing options that are refused",
         R"({"slots": [)" + slot + ", " + empties +
             R"(], "ports": null, "publish": {"url": "http://x"}, "station": null})"},
        {"a station that is not text",
         R"({"slots": [)" + slot + ", " + empties + R"(], "ports": null, "station": 7})"},
        {"a station that is no topic level",
         R"({"slots": [)" + slot + ", " + empties + R"(], "ports": null, "station": "a/b"})"},
        {"too long to be a bench's", std::string(2 << 20, ' ')},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        folder.Write("config/kestrel/bench.json", item.text);
        BoxWatcher boxes;
        Start();
        // A file is taken whole or not at all. The one with a port listed twice has a good first
        // slot, yet that slot must stay empty too.
        ExpectEmptySlots();
        EXPECT_FALSE(access->Ports());
        ASSERT_TRUE(Settle(boxes));
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_TRUE(
            boxes.Seen()[0].text.startsWith("The remembered bench settings cannot be read"));
        EXPECT_TRUE(boxes.Seen()[0].text.contains(QString::fromStdString(MemoryPath())));
        Close();
        // The window closed untouched: what the operator wrote is there as it was.
        EXPECT_EQ(ReadText(MemoryPath()), item.text);
        // Reading alone moves nothing aside; that waits until there is something new to save, as
        // the next test shows.
        EXPECT_FALSE(std::filesystem::exists(MemoryPath() + ".bad"));
    }
}

TEST_F(BenchMemoryTest, AFileThatCannotBeReadIsMovedAsideOnceTheBenchIsChangedAndSaidSo) {
    const std::string image = folder.Write("images/NK.bin", "nk");
    // One stray comma.
    const std::string unreadable = R"({"slots": [null, null, null, null, null], "ports": null,})";
    const std::string bad = MemoryPath() + ".bad";
    // The two cases save at different times. Download saves while the window is up, so the move is
    // told in a box; ports given at the start are saved as the window closes, so it is told on
    // stderr.
    const struct {
        const char* name;
        std::optional<std::string> ports;
        bool download;
        // As the file spells it: a bare null, or the list with its JSON quotes.
        std::string portsKept;
    } cases[] = {
        {"a slot chosen, then Download", std::nullopt, true, "null"},
        {"ports given, then the window closed", "1-1.3", false, "\"1-1.3\""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Written again for each case, because the case before left a readable file in its place.
        folder.Write("config/kestrel/bench.json", unreadable);
        // An older file moved aside earlier gives way.
        folder.Write("config/kestrel/bench.json.bad", "older");
        BoxWatcher boxes;
        Start(item.ports ? std::optional(Ports(*item.ports)) : std::nullopt);
        ASSERT_TRUE(Settle(boxes));
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_TRUE(boxes.Seen()[0].text.contains(QString::fromStdString(bad)));
        // Holds for the second case too: ports given at the start do not touch the file while the
        // window is still open.
        EXPECT_EQ(ReadText(MemoryPath()), unreadable);
        if (item.download) {
            window->SetSlotPath(0, image);
            window->OnDownload();
            ASSERT_TRUE(Settle(boxes));
        }
        ::testing::internal::CaptureStderr();
        Close();
        const std::string said = ::testing::internal::GetCapturedStderr();
        // The box at the start already names the .bad path, so the path alone would match it as
        // well; these words single out the report of the move.
        const std::string movedAside = "were moved aside to " + bad;
        EXPECT_EQ(BoxesWith(boxes, QString::fromStdString(movedAside)), item.download ? 1u : 0u);
        EXPECT_EQ(said.find(movedAside) != std::string::npos, !item.download) << said;
        EXPECT_EQ(ReadText(bad), unreadable);
        // A fresh reader must accept the new file. In the second case its first slot is empty,
        // since nothing could be recalled and no slot was chosen.
        const BenchMemory kept(MemoryPath());
        EXPECT_FALSE(kept.ReadFailure());
        EXPECT_EQ(kept.Recalled().imageSlots[0].path, item.download ? image : "");
        EXPECT_NE(ReadText(MemoryPath()).find("\"ports\": " + item.portsKept), std::string::npos)
            << ReadText(MemoryPath());
    }
}

TEST_F(BenchMemoryTest, ALinkAFifoOrAFolderInPlaceOfTheFileIsNeitherReadNorWrittenAndSaidOnce) {
    const std::string image = folder.Write("images/NK.bin", "nk");
    // The link's target is a readable bench with an image in its first slot. Had the link been
    // followed, that slot would show in the window, and a save would change the text compared at
    // the end.
    const std::string elsewhere = folder.Write(
        "elsewhere.json", R"({"slots": [{"path": ")" + image +
                              R"(", "file": null}, null, null, null, null], "ports": null})");
    const std::string before = ReadText(elsewhere);
    const struct {
        const char* name;
        std::function<void(const std::string& path)> make;
        mode_t type;
    } cases[] = {
        {"link", [&](const std::string& path) { std::filesystem::create_symlink(elsewhere, path); },
         S_IFLNK},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         S_IFIFO},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         S_IFDIR},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Clears what the last case put there. A link is removed itself, not the file it leads to,
        // so elsewhere.json survives.
        std::filesystem::remove_all(folder.PathOf("config"));
        std::filesystem::create_directories(folder.PathOf("config/kestrel"));
        item.make(MemoryPath());
        BoxWatcher boxes;
        // Nothing writes to the FIFO, so an ordinary blocking open for reading would never return;
        // that Start comes back is part of the check.
        Start();
        ExpectEmptySlots();
        window->SetSlotPath(0, image);
        window->OnDownload();
        // Pressed twice on purpose: the second save fails like the first, but must not open a
        // second box about it.
        window->OnDownload();
        ASSERT_TRUE(Settle(boxes));
        ::testing::internal::CaptureStderr();
        Close();
        // Said in its box already: the window's end says it no more.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(BoxesWith(boxes, "cannot be read"), 1u);
        // One box for the failed read and one for the failed save, both with this reason, make
        // two.
        EXPECT_EQ(BoxesWith(boxes, "not a regular file"), 2u);
        EXPECT_EQ(BoxesWith(boxes, "cannot be remembered"), 1u);
        struct stat facts {};
        // lstat looks at the link itself; stat would follow it and report the regular file behind
        // it. The type must be the one made above, so nothing was put in its place.
        ASSERT_EQ(lstat(MemoryPath().c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & S_IFMT, item.type);
        EXPECT_EQ(ReadText(elsewhere), before);
    }
}

}  // namespace
}  // namespace kestrel::test
