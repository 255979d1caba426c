// Escape and the close box ask before they stop running downloads, and only Yes stops them; with
// nothing running (a hands-free line that writes no device included) they close at once, and a
// quit signal closes at once whatever runs.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QtTest/QTest>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/constants.h"
#include "posix/quit_signal_set.h"
#include "sim/simulated_devices.h"
#include "tests/support/done.h"
#include "ui/quit_signals.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

namespace kestrel::test {
namespace {

// Drives a real window through tables of cases: each case opens a fresh window, tries to leave it
// one way, answers the question if one comes, and then checks what is left running on the device
// links. The pacer's hold and the links' unanswered reads keep a download at a known point, so the
// question surely meets one that is still going. A raised SIGTERM reaches the window through the
// fixture's quitSignals. The second test puts a hands-free line over a simulated device root in
// place of the scripted devices.
constexpr int WAIT_MS = 20000;

// QuitSignals blocks the quit signals in the test's thread: they are blocked again as before once
// the test ends, with none left pending.
class KeptSignalMask {
public:
    // With a null new set, pthread_sigmask ignores its first argument and only reads the mask, so
    // this changes nothing.
    KeptSignalMask() { pthread_sigmask(SIG_SETMASK, nullptr, &m_kept); }
    ~KeptSignalMask() {
        const sigset_t quit = QuitSignalSet();
        const timespec now{};
        // The drain comes before the mask is put back: a SIGTERM still pending would be delivered
        // on unblocking and could end the whole test program. The zero timeout makes sigtimedwait
        // return at once, with a signal number while one is pending and -1 when none is left.
        while (sigtimedwait(&quit, nullptr, &now) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &m_kept, nullptr);
    }
    KeptSignalMask(const KeptSignalMask&) = delete;
    KeptSignalMask& operator=(const KeptSignalMask&) = delete;

private:
    sigset_t m_kept{};
};

enum class Way { Escape, CloseBox, Signal };
// None belongs to the cases where no question is expected; Signal leaves the question unanswered
// and raises SIGTERM over it.
enum class Answer { None, No, Yes, Signal };

// The fields running, way and answer are what a case does; asked and closes are what it expects.
struct CloseCase {
    const char* what;
    bool running;
    Way way;
    Answer answer;
    bool asked;
    bool closes;
};

class CloseQuestion : public WindowTest {
protected:
    CloseQuestion() { quitSignals.CloseMainWindowOnSignal(); }

    // A fresh window, shown; with running, its one download is held in the header's pause.
    void Open(bool running) {
        // The old window goes first, so none is left showing the records while they are reset. The
        // records are global, and without the reset a case would start from the states its
        // predecessor left.
        window.reset();
        for (DeviceRecord& record : g_deviceRecords) {
            ClearRecord(record);
        }
        window = std::make_unique<CKestrelDlg>(access, pacer);
        window->Create();
        window->SetSlotPath(0, MakeFile("NK.bin", 10));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (running) {
            // The hold is set before the download starts; set later, the thread could already be
            // past the header. The wait below then proves that it has got there.
            pacer.HoldInState(STATE_SEND_HEADER);
            window->OnDownload();
            ASSERT_TRUE(QTest::qWaitFor(
                [] { return g_deviceRecords[0].LoadState() == STATE_SEND_HEADER; }, WAIT_MS));
        }
    }
    void Go(Way way) {
        switch (way) {
            case Way::Escape:
                QTest::keyClick(window.get(), Qt::Key_Escape);
                break;
            case Way::CloseBox:
                window->close();
                break;
            case Way::Signal:
                // The signal is blocked in this thread, so raising it does not end the process.
                // The close may follow later, which is why the callers wait for it.
                raise(SIGTERM);
                break;
        }
    }
    // Searches the whole tree of children under the window. Hidden boxes are left out, since a box
    // that was answered may still be a child of the window.
    std::vector<QMessageBox*> OpenQuestions() const {
        std::vector<QMessageBox*> open;
        for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
            if (box->isVisible()) {
                open.push_back(box);
            }
        }
        return open;
    }

    // The order of these two members matters: the mask is saved before quitSignals is built, and
    // as members are destroyed in reverse, it is restored only after quitSignals is gone.
    KeptSignalMask keptMask;
    QuitSignals quitSignals;
};

TEST_F(CloseQuestion, EscapeAndTheCloseBoxAskWhileDownloadsRunAndASignalNever) {
    const CloseCase cases[] = {
        {"Escape while downloads run, No", true, Way::Escape, Answer::No, true, false},
        {"Escape while downloads run, Yes", true, Way::Escape, Answer::Yes, true, true},
        {"the close box while downloads run, No", true, Way::CloseBox, Answer::No, true, false},
        {"the close box while downloads run, Yes", true, Way::CloseBox, Answer::Yes, true, true},
        {"a signal while the question is up", true, Way::Escape, Answer::Signal, true, true},
        {"a signal while downloads run", true, Way::Signal, Answer::None, false, true},
        {"Escape with nothing running", false, Way::Escape, Answer::None, false, true},
        {"the close box with nothing running", false, Way::CloseBox, Answer::None, false, true},
    };
    for (const CloseCase& test : cases) {
        SCOPED_TRACE(test.what);
        Open(test.running);
        Go(test.way);
        if (test.asked) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !OpenQuestions().empty(); }, WAIT_MS));
            QMessageBox* question = OpenQuestions().front();
            EXPECT_EQ(question->text(),
                      "Downloads are running. Stop them all and close the window?");
            EXPECT_EQ(question->windowTitle(), ApplicationTitle());
            EXPECT_EQ(question->icon(), QMessageBox::Question);
            EXPECT_EQ(question->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            // With No as the default, an Enter pressed without reading leaves the downloads
            // running.
            EXPECT_EQ(question->standardButton(question->defaultButton()), QMessageBox::No);
            // No active modal widget means that the question blocks no window, so the main window
            // can still take the second Escape or close below.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            // Asked once, however often the way is taken.
            Go(test.way);
            EXPECT_EQ(OpenQuestions().size(), 1u);
            // The download and the row's ticks go on while the question is up.
            pacer.Release();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return Text(STATE_IDS[0]) == "Programming to Flash..."; }, WAIT_MS));
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(devices.links.BlockedReads(), 1);
            switch (test.answer) {
                case Answer::No:
                    question->button(QMessageBox::No)->click();
                    break;
                case Answer::Yes:
                    question->button(QMessageBox::Yes)->click();
                    break;
                case Answer::Signal:
                    Go(Way::Signal);
                    break;
                case Answer::None:
                    break;
            }
        }
        if (test.closes) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, WAIT_MS));
            // No blocked read and no open pipe show that the download was really stopped, not just
            // that its window was hidden.
            EXPECT_EQ(devices.links.BlockedReads(), 0);
            EXPECT_EQ(devices.links.OpenPipeCount(), 0u);
            if (test.way == Way::Signal || test.answer == Answer::Signal) {
                // What main's exit status is made of.
                EXPECT_EQ(quitSignals.StopSignal(), SIGTERM);
            }
        } else {
            EXPECT_TRUE(window->isVisible());
            // After No the same read is still waiting, so the download was not disturbed by the
            // question.
            EXPECT_EQ(devices.links.BlockedReads(), 1);
        }
        EXPECT_TRUE(OpenQuestions().empty());
        // A signal with no question skips the release above, so the hold that Open set is ended
        // here.
        pacer.Release();
    }
}

// A line asks only while a device is being written: one that waits for devices just closes.
TEST_F(CloseQuestion, AHandsFreeLineAsksOnlyWhileItWritesADevice) {
    const struct {
        const char* what;
        int devices;
        bool asked;
    } cases[] = {
        {"a line waiting for devices", 0, false},
        {"a line writing a device", 1, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case has a root of its own, root-0 or root-1, so the waiting line cannot see the
        // other case's device.
        const std::string root = folder.PathOf(std::string("root-") + std::to_string(test.devices));
        // The class directory is made even for the case without devices, so that the root has the
        // same shape before any device arrives.
        std::filesystem::create_directories(root + "/" + std::string(DEVICE_INTERFACE_CLASS));
        std::optional<sim::SimulatedDevices> simulated;
        if (test.devices > 0) {
            sim::SimulatorOptions options;
            options.count = test.devices;
            options.pace = 0.01;
            // It never answers: its download waits in the reply wait until stopped.
            options.faults.silent = true;
            simulated.emplace(root, options);
            ASSERT_TRUE(testing::Done(simulated->Started()));
        }
        DeviceAccess line(DeviceAccessOptions{false, root}, std::nullopt);
        window.reset();
        for (DeviceRecord& record : g_deviceRecords) {
            ClearRecord(record);
        }
        window = std::make_unique<CKestrelDlg>(line, pacer);
        window->Create();
        window->SetSlotPath(0, MakeFile("NK.bin", 10));
        window->SetHandsFree(true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->OnDownload();
        // Watching is expected in both cases: with hands-free set, a Download that finds no device
        // starts the watch too.
        ASSERT_TRUE(window->Watching());
        if (test.devices > 0) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return Text(STATE_IDS[0]) == "Programming to Flash..."; }, WAIT_MS));
        }
        Go(Way::Escape);
        if (test.asked) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !OpenQuestions().empty(); }, WAIT_MS));
            EXPECT_TRUE(window->isVisible());
            OpenQuestions().front()->button(QMessageBox::Yes)->click();
        } else {
            EXPECT_TRUE(OpenQuestions().empty());
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, WAIT_MS));
        EXPECT_FALSE(window->Watching());
        // The window is a fixture member and would outlive line, the device access it was built
        // on, which ends with this iteration.
        window.reset();
    }
}

}  // namespace
}  // namespace kestrel::test
