// The Download command and the end of downloads through the window, over scripted devices.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QtTest/QTest>
#include <fstream>
#include <functional>
#include <vector>

#include "engine/constants.h"
#include "engine/image_file.h"
#include "engine/messages.h"
#include "tests/support/used_language.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

namespace kestrel::test {
namespace {

// Gives the Download command to a real window over scripted links and checks what the operator
// sees: row texts, boxes, locked controls. The links' gate decides when waiting reads get their
// reply, and the pacer can hold a thread in one state, so a test can look at the window midway and
// then let the download run out. Threads report through the global g_deviceRecords and timer ticks
// bring the states to the rows, so the tests wait for a text where a thread is running. Loops that
// share one window set back what the case before changed.
constexpr int WAIT_MS = 20000;

class Download : public WindowTest {
protected:
    Download() {
        // The size, 70000 bytes, comes back in the tests as the slot's shown size and as the count
        // of bytes downloaded.
        window->SetSlotPath(0, MakeFile("NK.bin", 70000));
        window->EnableControl(IDC_DOWNLOAD, true);
    }
    bool WaitForText(int row, const QString& text) {
        return QTest::qWaitFor([&] { return Text(STATE_IDS[row]) == text; }, WAIT_MS);
    }
    // An empty name stays an empty path, which is how the tables below write an empty slot.
    std::string MakeFileIfNamed(const std::string& name) {
        return name.empty() ? name : MakeFile(name, 10);
    }
    // The unlock marks the end of the whole run. A row can show its last text before the controls
    // are freed, so tests that go on to a new case wait for this and not just for the text.
    bool WaitForUnlock() {
        return QTest::qWaitFor([&] { return DownloadControlsEnabled() == true; }, WAIT_MS);
    }
};

TEST_F(Download, WithNoDeviceWarnsOnceInTheOperatorsLanguageAndChangesNothingElse) {
    const struct {
        Language language;
        QString warning;
    } cases[] = {
        {Language::Korean, QStringLiteral("연결된 장치가 없습니다.")},
        {Language::English, QStringLiteral("No device is connected.")},
    };
    for (const auto& c : cases) {
        const testing::UsedLanguage language(c.language);
        BoxWatcher boxes;
        devices.count = 0;
        // Leftovers of an earlier run are planted in two records. The first must come back as
        // ready with no path, while the second keeps its error, which shows that the command
        // resets only the first record when it finds no device.
        g_deviceRecords[0].PublishState(STATE_ALL_DONE);
        g_deviceRecords[0].devicePath = "/old";
        g_deviceRecords[1].PublishState(STATE_PROGRAM_ERROR);
        // Puts 99 in the size control through UpdateData; it must still read 99 after the refused
        // Download.
        window->SetSlotSize(0, 99);
        window->UpdateData(false);
        window->OnDownload();

        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, c.warning);
        EXPECT_EQ(boxes.Seen()[0].title, ApplicationTitle());
        EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(DownloadControlsEnabled(), true);
        EXPECT_EQ(g_deviceRecords[0].LoadState(), STATE_READY);
        EXPECT_EQ(g_deviceRecords[0].devicePath, "");
        EXPECT_EQ(g_deviceRecords[1].LoadState(), STATE_PROGRAM_ERROR);
        EXPECT_EQ(Text(STATE_IDS[0]), "Ready");
        EXPECT_EQ(Text(IDC_SIZE0), "99");
    }
}

// The window's own boxes speak the operator's language, as the downloads' boxes do.
TEST_F(Download, TheWindowsOwnBoxesReadKoreanUnderAKoreanLocale) {
    const struct {
        const char* what;
        // Brings about the one condition that the case is about, on top of the sound setup made at
        // the start of each round.
        std::function<void()> make;
        QString title;
        QString text;
    } cases[] = {
        {"a file after an empty slot",
         [&] {
             window->SetSlotPath(0, "");
             window->SetSlotPath(1, MakeFile("b.bin", 10));
         },
         ApplicationTitle(),
         QStringLiteral("슬롯 2의 파일은 보내지 않습니다: 다운로드는 맨 위 슬롯부터 보내다가 첫 빈 "
                        "슬롯인 슬롯 1에서 멈춥니다. 슬롯 1에 파일을 넣거나 파일을 위로 옮긴 뒤 "
                        "Download를 다시 누르세요.")},
        {"a device whose pipes cannot be opened", [&] { devices.links.SetOpenFails(true); },
         QStringLiteral("연결 에러 - 장치 1"), QStringLiteral("USB Cable 연결을 확인해 보세요.")},
        {"a line over devices that tell no arrivals", [&] { window->SetHandsFree(true); },
         ApplicationTitle(),
         QStringLiteral("라인을 지켜볼 수 없습니다: 이 장치들은 꽂히고 빠지는 것을 알리지 "
                        "않습니다")},
    };
    const testing::UsedLanguage korean(Language::Korean);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        BoxWatcher boxes;
        // Undoes the case before: one file in the first slot, an empty second slot, no hands-free
        // line and pipes that open. Without this, the file that the first case put in slot 2 would
        // still raise its box in the next one.
        window->SetSlotPath(0, MakeFile("NK.bin", 10));
        window->SetSlotPath(1, "");
        window->SetHandsFree(false);
        devices.links.SetOpenFails(false);
        test.make();
        window->OnDownload();
        // A box about pipes comes from a running download and may appear after OnDownload has
        // returned, so it is waited for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Seen().empty(); }, WAIT_MS));
        ASSERT_TRUE(WaitForUnlock());
        EXPECT_EQ(boxes.Seen()[0].title, test.title);
        EXPECT_EQ(boxes.Seen()[0].text, test.text);
    }
}

TEST_F(Download, AFilledSlotAfterAnEmptyOneIsNamedInABoxAndNothingStarts) {
    // Slots are counted from 1 in the text. In the second case the first empty slot is 1, and the
    // files at indexes 2 and 4 are named as slots 3 and 5. In the third, a.bin stands before the
    // gap and is not named, while slots 3, 4 and 5 behind it are.
    struct {
        std::vector<std::string> paths;
        QString named;
    } const cases[] = {
        {{"", "b.bin"}, "The file in slot 2 would not be sent"},
        {{"", "", "c.pak", "", "e.bin"}, "The files in slots 3 and 5 would not be sent"},
        {{"a.bin", "", "c.bin", "d.bin", "e.bin"}, "The files in slots 3, 4 and 5 would not"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.named.toStdString());
        BoxWatcher boxes;
        for (int slot = 0; slot < MAX_SLOTS; ++slot) {
            // Slots past the end of the case's list are emptied too, or a file from a longer case
            // would stay in them.
            window->SetSlotPath(slot, slot < static_cast<int>(test.paths.size())
                                          ? MakeFileIfNamed(test.paths[slot])
                                          : std::string());
        }
        // An error planted here must survive: a refused Download may not reset the records or even
        // look for devices.
        g_deviceRecords[0].PublishState(STATE_PROGRAM_ERROR);
        window->OnDownload();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_TRUE(boxes.Seen()[0].text.startsWith(test.named))
            << boxes.Seen()[0].text.toStdString();
        EXPECT_EQ(boxes.Seen()[0].title, ApplicationTitle());
        EXPECT_EQ(devices.findCalls, 0);
        EXPECT_EQ(g_deviceRecords[0].LoadState(), STATE_PROGRAM_ERROR);
        EXPECT_EQ(DownloadControlsEnabled(), true);
    }
}

TEST_F(Download, AFileTheCheckWouldRefuseIsToldInItsBoxAndNothingStarts) {
    const testing::UsedLanguage korean(Language::Korean);
    // A chain list chosen while it was sound, then edited before Download.
    MakeFile("NK.bin", 10);
    const std::string list = MakeFile("chain.lst", 0);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next step. Opening it also cuts off the old text.
    const auto writeList = [&](std::string_view text) { std::ofstream(list) << text; };
    // Takes the name off the end and keeps the slash before it: "/t/chain.lst" has 12 characters,
    // less 9 leaves "/t/", to which a file name can be added directly.
    const std::string folder = list.substr(0, list.size() - std::string_view("chain.lst").size());
    struct {
        const char* what;
        std::string slot;
        std::function<void()> edit;
        QString text;
        QString title;
    } const cases[] = {
        {"a missing image", folder + "gone.bin", [] {},
         QString::fromStdString(
             FileBoxText(TEXT_CANNOT_OPEN_FILE, folder + "gone.bin", "No such file or directory")),
         "파일 에러"},
        {"a list edited to leave its last name unended", list,
         [&] { writeList("+NK.bin\r\nNK.bin"); },
         QString::fromStdString("chain 목록 '" + list +
                                "': " + std::string(TEXT_LIST_LINE_UNENDED) + " 'NK.bin'. " +
                                std::string(TEXT_LIST_NAME_ENDINGS)),
         ApplicationTitle()},
        {"a list edited to name a missing image", list,
         [&] { writeList("+NK.bin\r\ngone.bin\r\n"); },
         QString::fromStdString(
             FileBoxText(TEXT_CANNOT_OPEN_FILE, folder + "gone.bin", "No such file or directory")),
         "파일 에러"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // The sound list is written back before the slot is set, and the edit comes after. In the
        // other order the slot would be given a list that is already broken, and the check made by
        // Download would not be what is tested.
        writeList("+NK.bin\r\n");
        window->SetSlotPath(0, test.slot);
        test.edit();
        BoxWatcher boxes;
        g_deviceRecords[0].PublishState(STATE_PROGRAM_ERROR);
        window->OnDownload();
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, test.text);
        EXPECT_EQ(boxes.Seen()[0].title, test.title);
        // Neither a look for devices nor an open pipe: the files are checked before any device is
        // touched.
        EXPECT_EQ(devices.findCalls, 0);
        EXPECT_EQ(devices.links.OpenPipeCount(), 0u);
        EXPECT_EQ(g_deviceRecords[0].LoadState(), STATE_PROGRAM_ERROR);
        EXPECT_EQ(DownloadControlsEnabled(), true);
    }
}

TEST_F(Download, LocksTheSevenControlsAndRunsOneDeviceToTheEnd) {
    BoxWatcher boxes;
    window->show();
    window->activateWindow();
    // Qt reports a focus widget only for an active window, so the focus checks need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->GetDlgItem(IDC_DOWNLOAD)->setFocus();
    window->OnDownload();

    EXPECT_EQ(DownloadControlsEnabled(), false);
    EXPECT_TRUE(Enabled(IDC_ABOUT));
    // The locked button's focus is not handed on to a button that a keystroke would press.
    EXPECT_EQ(QApplication::focusWidget(), window.get());
    EXPECT_EQ(g_deviceRecords[0].timerId, TIMER_ID_BASE);
    EXPECT_EQ(g_deviceRecords[0].owner, window.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->IsTimerRunning(TIMER_ID_BASE); }, WAIT_MS));

    // The gate is still closed, so the thread stays in its reply wait and the lock can be checked
    // in the middle of a download.
    ASSERT_TRUE(WaitForText(0, "Programming to Flash..."));
    EXPECT_EQ(DownloadControlsEnabled(), false);
    devices.links.OpenGate();
    ASSERT_TRUE(WaitForText(0, "All Files Download Complete"));
    ASSERT_TRUE(WaitForUnlock());
    EXPECT_FALSE(window->IsTimerRunning(TIMER_ID_BASE));
    EXPECT_EQ(Text(IDC_SIZE0), "70000");
    // The bar is back at zero once the download has ended, while the size stays shown.
    EXPECT_EQ(Bar(0), 0);
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(Download, EightDevicesGetTheirOwnTimersAndAllComplete) {
    devices.count = 8;
    // With the gate open from the start no device waits for its reply, and all eight can run to
    // the end unaided.
    devices.links.OpenGate();
    window->OnDownload();
    for (int device = 0; device < MAX_DEVICES; ++device) {
        // Read straight after OnDownload, so the ids must be set before it returns. Device 7, for
        // example, has TIMER_ID_BASE + 7 and progress bar 7.
        EXPECT_EQ(g_deviceRecords[device].timerId, TIMER_ID_BASE + device);
        EXPECT_EQ(g_deviceRecords[device].progressBar, device);
    }
    for (int device = 0; device < MAX_DEVICES; ++device) {
        EXPECT_TRUE(WaitForText(device, "All Files Download Complete")) << device;
    }
    EXPECT_TRUE(WaitForUnlock());
}

// A package's row names each part as the device gets it, as kestrel-cli's lines do; any other
// file's row names the slot's own file, whole, as the system's rows do.
TEST_F(Download, APackagesRowNamesItsPartsAndAPlainFilesRowItsOwnName) {
    // A name of 47 characters (3, 40 and 4), long enough to show any shortening in the row.
    const std::string longName = "NK_" + std::string(40, 'x') + ".bin";
    // The state to hold the thread in, and the row's text expected while it is there.
    struct Step {
        std::int32_t state;
        std::string text;
    };
    // The package is 10 bytes larger than its boot part, so a second part follows EBOOT.nb0 and
    // the file name state comes twice.
    const struct {
        std::string file;
        std::uint64_t size;
        std::vector<Step> steps;
    } cases[] = {
        {"os.pak",
         BOOT_PART_SIZE + 10,
         {{STATE_SEND_FILE_NAME, "Send File Name : EBOOT.nb0"},
          {STATE_PROGRAMMING, "Programming to Flash..."},
          {STATE_SEND_FILE_NAME, "Send File Name : NK.bin"}}},
        {longName, 10, {{STATE_SEND_FILE_NAME, "Send File Name : " + longName}}},
    };
    devices.links.OpenGate();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        window->SetSlotPath(0, MakeFile(test.file, test.size));
        // Set before the download starts, so the thread cannot slip past the first step before the
        // loop holds it there.
        pacer.HoldInState(test.steps.front().state);
        window->OnDownload();
        // The programming step between the two names is needed: with the same state twice in a
        // row, the wait for the second name would be met at once by the first part's state.
        for (const Step& step : test.steps) {
            // Held in each step's state in turn, so that a tick sees it.
            pacer.HoldInState(step.state);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return g_deviceRecords[0].LoadState() == step.state; }, WAIT_MS));
            // Runs the row's tick by hand, so the text is up to date without depending on when the
            // timer fires.
            Tick(0);
            EXPECT_EQ(Text(STATE_IDS[0]).toStdString(), step.text);
        }
        pacer.Release();
        ASSERT_TRUE(WaitForUnlock());
        EXPECT_EQ(Text(STATE_IDS[0]), "All Files Download Complete");
    }
}

TEST_F(Download, ControlsStayLockedWhileADownloadGoesOnAfterAnEndState) {
    // Two slots: the device rejects the first ("NAK", an end state) and the download goes on.
    window->SetSlotPath(1, MakeFile("second.bin", 10));
    // Only one reply is scripted. The second file's reply is not, so after the rejection the
    // thread ends up waiting at the closed gate.
    devices.links.ScriptReads({testing::Reply("NAK")});
    pacer.HoldInState(STATE_PROGRAM_ERROR);
    window->OnDownload();
    ASSERT_TRUE(WaitForText(0, "Flash Program Error !"));
    EXPECT_TRUE(window->IsTimerRunning(TIMER_ID_BASE));  // the row follows it to its end
    EXPECT_EQ(DownloadControlsEnabled(), false);
    pacer.Release();
    // One blocked read means that the thread has left the error state and waits for the second
    // file's reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices.links.BlockedReads() == 1; }, WAIT_MS));
    // Gives the ticks time to run, so that an unlock made wrongly after the error state would
    // show.
    QTest::qWait(100);
    EXPECT_EQ(DownloadControlsEnabled(), false);

    // A Download that bypasses the locked button does not begin while the thread runs.
    const int findCalls = devices.findCalls;
    window->OnDownload();
    EXPECT_EQ(devices.findCalls, findCalls);

    devices.links.OpenGate();
    EXPECT_TRUE(WaitForUnlock());
    // The row keeps the error although the record ends as all done, so the operator still sees
    // that a file was rejected.
    EXPECT_EQ(Text(STATE_IDS[0]), "Flash Program Error !");
    EXPECT_EQ(g_deviceRecords[0].LoadState(), STATE_ALL_DONE);
}

TEST_F(Download, ADeviceThatDoesNotReplyInTimeIsStoppedAndItsRowSaysSo) {
    // The third argument is the reply limit in seconds, kept short so the test does not wait long.
    // The new window starts without the fixture's file, so the slot is set again.
    window = std::make_unique<CKestrelDlg>(access, pacer, 0.2);
    window->Create();
    window->SetSlotPath(0, MakeFile("NK.bin", 70000));
    devices.count = 2;
    // One device answers; the other waits for the closed gate.
    devices.links.ScriptReads({testing::Reply("ACK")});
    window->OnDownload();
    ASSERT_TRUE(WaitForUnlock());
    // Two threads race for the one scripted reply, so either row may be the finished one. If row 0
    // completed, silent is 1 and 1 - silent is 0; otherwise it is the other way round.
    const int silent = Text(STATE_IDS[0]) == "All Files Download Complete" ? 1 : 0;
    EXPECT_EQ(Text(STATE_IDS[1 - silent]), "All Files Download Complete");
    EXPECT_EQ(Text(STATE_IDS[silent]), "Reply Timeout !");
    // All 70000 bytes were sent; only the reply was missing.
    EXPECT_EQ(Text(DOWNLOADED_IDS[silent]), "70000");
    // The timeout shows in the row only: the record keeps the state in which the device was
    // stopped.
    EXPECT_EQ(g_deviceRecords[silent].LoadState(), STATE_PROGRAMMING);
    EXPECT_EQ(devices.links.OpenPipeCount(), 0u);
}

TEST_F(Download, ADeviceThatTakesNoDataIsStoppedByTheReplyLimitAndItsRowSaysSo) {
    window = std::make_unique<CKestrelDlg>(access, pacer, 0.2);
    window->Create();
    window->SetSlotPath(0, MakeFile("NK.bin", 100));
    // No write completes, so the thread cannot get past the header. The limit must therefore cover
    // writes as well as the wait for a reply.
    devices.links.HoldWrites();
    window->OnDownload();
    ASSERT_TRUE(WaitForUnlock());
    EXPECT_EQ(Text(STATE_IDS[0]), "Reply Timeout !");
    EXPECT_EQ(g_deviceRecords[0].LoadState(), STATE_SEND_HEADER);
    EXPECT_EQ(devices.links.OpenPipeCount(), 0u);
}

TEST_F(Download, ClosingDuringADownloadStopsAndJoinsEveryThread) {
    devices.count = 3;
    window->show();
    window->OnDownload();
    // All three threads are now inside a read that would never return by itself, so the close has
    // to break into it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices.links.BlockedReads() == 3; }, WAIT_MS));
    window->CloseWithoutAsking(SIGTERM);
    EXPECT_FALSE(window->isVisible());
    // Checked with no wait, so the threads must have ended by the time the closing call returns.
    EXPECT_EQ(devices.links.BlockedReads(), 0);
    EXPECT_EQ(devices.links.OpenPipeCount(), 0u);
    for (int device = 0; device < 3; ++device) {
        EXPECT_NE(g_deviceRecords[device].LoadState(), STATE_ALL_DONE);
    }
}

// The message boxes open now, in the order they opened.
std::vector<QMessageBox*> OpenBoxes() {
    std::vector<QMessageBox*> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
            open.push_back(box);
        }
    }
    return open;
}

TEST_F(Download, ClosingWhileDownloadsWaitInTheirBoxesStopsThemAllWhateverBoxesAreUp) {
    const testing::UsedLanguage korean(Language::Korean);
    enum class Way { EscapeOnTheWindow, Close };
    struct {
        int devices;
        Way way;
    } const cases[] = {
        {1, Way::EscapeOnTheWindow},
        {3, Way::EscapeOnTheWindow},
        {1, Way::Close},
        {3, Way::Close},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message()
                     << test.devices << " boxes, way " << static_cast<int>(test.way));
        for (DeviceRecord& record : g_deviceRecords) {
            ClearRecord(record);
        }
        window = std::make_unique<CKestrelDlg>(access, pacer);
        window->Create();
        window->SetSlotPath(0, MakeFile("NK.bin", 10));
        devices.count = test.devices;
        devices.links.SetOpenFails(true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // A box runs a loop of its own, so the close comes from a tick inside it, and so does the
        // Yes to the question it asks.
        QStringList titles;
        // Starts as true so that the check below fails if the closer never got as far as looking.
        bool windowBlocked = true;
        QTimer closer;
        closer.setInterval(5);
        // Works in two phases, told apart by titles. While it is empty, the tick waits for a box
        // from each device, notes their titles and closes the window. After that, each tick looks
        // for the question, the box with a Yes button; button() gives null for the others.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            const auto boxes = OpenBoxes();
            if (!titles.isEmpty()) {
                for (QMessageBox* box : boxes) {
                    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                        yes->click();
                        // Leaves at once, since the click can close the other boxes and make the
                        // rest of the list stale.
                        return;
                    }
                }
                return;
            }
            if (static_cast<int>(boxes.size()) < test.devices) {
                return;
            }
            for (QMessageBox* box : boxes) {
                // Titles are noted before the close below, because the close may run ticks of its
                // own, and those must already see the second phase.
                titles.append(box->windowTitle());
            }
            windowBlocked = QApplication::activeModalWidget() != nullptr;
            if (test.way == Way::EscapeOnTheWindow) {
                // Through the window system, which drops keys for a window that a box blocks.
                window->activateWindow();
                QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            } else {
                window->close();
            }
        });
        closer.start();
        window->OnDownload();

        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !titles.isEmpty() && !window->isVisible(); }, WAIT_MS));
        closer.stop();
        EXPECT_FALSE(windowBlocked);
        // The threads fail in no fixed order, so the titles are sorted. With device numbers of one
        // digit, text order is also number order and matches the list built below.
        titles.sort();
        QStringList expected;
        for (int device = 1; device <= test.devices; ++device) {
            expected.append(QStringLiteral("연결 에러 - 장치 %1").arg(device));
        }
        EXPECT_EQ(titles, expected);
        EXPECT_TRUE(OpenBoxes().empty());
        EXPECT_EQ(devices.links.OpenPipeCount(), 0u);
        EXPECT_EQ(g_deviceRecords[0].LoadState(), STATE_CONNECT_ERROR);
    }
}

}  // namespace
}  // namespace kestrel::test
