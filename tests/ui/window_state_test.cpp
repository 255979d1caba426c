// The window at start, after file choices, through push and pull, and its About box.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "engine/messages.h"
#include "tests/support/used_language.h"
#include "tests/support/wait_until.h"
#include "ui/c_about_dlg.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

namespace kestrel::test {
namespace {

// Answers the next file chooser that opens with `answer`, after noting what it offers.
struct ChooserSeen {
    QString title;
    QStringList filters;
    QString selectedFilter;
    QString defaultSuffix;
    // Starts as a mode the window does not use, so ExistingFile in a test can only have come from
    // the chooser.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
};

// Call it before opening the chooser: OnOpenSlot returns only when the chooser is closed, and the
// poll fires inside the chooser's own event loop. The handler keeps a reference to seen, which
// must live until then.
void AnswerNextChooser(ChooserSeen& seen, std::function<void(QFileDialog&)> answer) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, answer = std::move(answer)] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (chooser == nullptr) {
            return;
        }
        // Stopped before the answer, so that events handled while the chooser closes cannot answer
        // a second time. The timer is deleted later because this code runs in its own signal.
        poll->stop();
        poll->deleteLater();
        // Read before the answer, which usually closes the chooser.
        seen = {chooser->windowTitle(), chooser->nameFilters(), chooser->selectedNameFilter(),
                chooser->defaultSuffix(), chooser->fileMode()};
        answer(*chooser);
    });
    poll->start();
}

// Typed into the name box: selectFile leaves a name box that has the focus as it is, and whether
// it has it yet depends on how soon the answer runs.
void TypeAndAccept(QFileDialog& chooser, const std::string& path) {
    chooser.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path));
    static_cast<QDialog&>(chooser).accept();
}

class WindowState : public WindowTest {
protected:
    void Choose(int slot, const std::string& path) {
        ChooserSeen seen;
        AnswerNextChooser(seen, [path](QFileDialog& chooser) {
            TypeAndAccept(chooser, path);
            // A name the chooser does not take leaves it open: the choice then fails, not hangs.
            if (chooser.isVisible()) {
                chooser.reject();
            }
        });
        window->OnOpenSlot(slot);
    }
    void CancelChooser(int slot) {
        ChooserSeen seen;
        AnswerNextChooser(seen, [](QFileDialog& chooser) { chooser.reject(); });
        window->OnOpenSlot(slot);
    }
    void Type(int id, const QString& text) {
        qobject_cast<QLineEdit*>(window->GetDlgItem(id))->setText(text);
    }
};

TEST_F(WindowState, StartsReadyWithDownloadDisabledAndFocusOnTheFirstOpenButton) {
    EXPECT_FALSE(Enabled(IDC_DOWNLOAD));
    for (const int id : {IDC_OPEN0, IDC_OPEN1, IDC_OPEN2, IDC_OPEN3, IDC_OPEN4, IDOK, IDC_ABOUT}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    for (int row = 0; row < MAX_DEVICES; ++row) {
        EXPECT_EQ(Text(STATE_IDS[row]), "Ready");
        EXPECT_EQ(Text(DOWNLOADED_IDS[row]), "0");
        EXPECT_EQ(Bar(row), 0);
    }
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        EXPECT_EQ(Text(SIZE_IDS[slot]), "0");
        EXPECT_EQ(Text(PATH_IDS[slot]), "");
    }
    EXPECT_EQ(Text(IDC_SPEED), "0");
    EXPECT_EQ(window->focusWidget(), window->GetDlgItem(IDC_OPEN0));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_TRUE(qobject_cast<QPushButton*>(window->GetDlgItem(IDOK))->isDefault());
}

TEST_F(WindowState, ChooserOffersTheImageTypesAndAllFilesAndAChoiceFillsTheSlotAndDownload) {
    const testing::UsedLanguage korean(Language::Korean);
    const std::string image = MakeFile("NK.bin", 10);
    ChooserSeen seen;
    AnswerNextChooser(seen, [&image](QFileDialog& chooser) { TypeAndAccept(chooser, image); });
    window->OnOpenSlot(2);

    EXPECT_EQ(seen.title, "ROM File 찾기");
    EXPECT_EQ(seen.filters, QStringList({"OS image (*.pak)", "(*.bin)", "(*.nb0)", "(*.lst)",
                                         "(*.bmp)", "All files (*)"}));
    EXPECT_EQ(seen.selectedFilter, "OS image (*.pak)");
    EXPECT_EQ(seen.defaultSuffix, "");
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFile);
    EXPECT_EQ(window->SlotPath(2), image);
    EXPECT_EQ(Text(IDC_PATH2).toStdString(), image);
    EXPECT_EQ(Text(IDC_SIZE2), "0");
    EXPECT_TRUE(Enabled(IDC_DOWNLOAD));

    const std::string noExtension = MakeFile("nkimage", 10);
    const BoxWatcher boxes;
    Choose(3, noExtension);
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(window->SlotPath(3), noExtension) << "taken as typed";
}

TEST_F(WindowState, APathBoxTellsInItsToolTipTheNameTheDeviceGetsWhenItIsCut) {
    // 32 characters are what the device gets at most. "-long.bin" makes the name 41 long, so the
    // tip shows just the 32 letters.
    const std::string cut(32, 'n');
    Choose(0, MakeFile(cut + "-long.bin", 1));
    Choose(1, MakeFile("NK.bin", 1));
    Choose(2, MakeFile(cut + "-long.pak", 1));
    // The folder does not count: 32 letters and an x make 33, one too many. The tip follows the
    // typed text without a pull.
    Type(IDC_PATH3, QString::fromStdString("/typed/" + cut + "x"));

    EXPECT_TRUE(window->GetDlgItem(IDC_PATH0)->toolTip().contains(
        QString::fromStdString("the device gets '" + cut + "'")));
    EXPECT_EQ(window->GetDlgItem(IDC_PATH1)->toolTip(), "");
    // As long as the first name but without a tip: a package's own name is not sent, since its
    // parts arrive under names of their own.
    EXPECT_EQ(window->GetDlgItem(IDC_PATH2)->toolTip(), "");
    EXPECT_TRUE(window->GetDlgItem(IDC_PATH3)->toolTip().contains(
        QString::fromStdString("the device gets '" + cut + "'")));

    // A name that fits must also clear the tip left by the one before it.
    Choose(0, MakeFile("short.bin", 1));
    EXPECT_EQ(window->GetDlgItem(IDC_PATH0)->toolTip(), "");
}

// A folder cannot be chosen at all: the chooser opens it instead. Every other kind can be typed.
TEST_F(WindowState, OnlyARegularFileIsTakenIntoASlotAndEveryOtherKindAtOnceRefused) {
    const std::string fifo = folder.PathOf("pipe.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The chooser adds its default suffix to a typed name without one, so the device is typed by
    // a name that has it.
    const std::string device = folder.PathOf("zero.bin");
    std::filesystem::create_symlink("/dev/zero", device);
    const struct {
        const char* what;
        std::string path;
        std::string whyNot;
    } kinds[] = {
        {"regular", MakeFile("a.bin", 10), ""},
        {"empty", MakeFile("empty.bin", 0), ""},
        {"FIFO", fifo, "not a regular file (a FIFO)"},
        {"character device", device, "not a regular file (a character device)"},
    };
    for (const auto& kind : kinds) {
        const std::string link = folder.PathOf(std::string("link to ") + kind.what + ".bin");
        std::filesystem::create_symlink(kind.path, link);
        for (const std::string& path : {kind.path, link}) {
            SCOPED_TRACE(path);
            // Should the window wait in an open, a writer lets it go and the test fails.
            std::atomic<bool> chosen = false;
            std::jthread deadline([&](std::stop_token stop) {
                testing::WaitUntil([&] { return stop.stop_requested() || chosen; });
                if (!chosen) {
                    ADD_FAILURE() << "the chooser waited";
                    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
                }
            });
            BoxWatcher boxes;
            // Typed, as its list shows no FIFOs or devices.
            ChooserSeen seen;
            AnswerNextChooser(seen,
                              [&path](QFileDialog& chooser) { TypeAndAccept(chooser, path); });
            window->OnOpenSlot(0);
            chosen = true;

            if (kind.whyNot.empty()) {
                EXPECT_EQ(window->SlotPath(0), path);
                EXPECT_TRUE(boxes.Seen().empty());
                continue;
            }
            EXPECT_EQ(window->SlotPath(0), "");
            ASSERT_EQ(boxes.Seen().size(), 1u);
            EXPECT_EQ(boxes.Seen()[0].title, QString::fromUtf8(std::string_view(TITLE_FILE_ERROR)));
            EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Critical);
            EXPECT_EQ(boxes.Seen()[0].text.toStdString(),
                      std::string(TEXT_CANNOT_OPEN_FILE) + "\n'" + path + "': " + kind.whyNot);
        }
    }
}

TEST_F(WindowState, CancelEmptiesTheSlotButLeavesItsBoxAndDownloadEnabled) {
    const std::string first = MakeFile("first.bin", 1);
    Choose(0, first);
    CancelChooser(0);

    // Slot and box now differ on purpose: the slot is empty while the box still shows the old
    // path, which the next pull brings back.
    EXPECT_EQ(window->SlotPath(0), "");
    EXPECT_EQ(Text(IDC_PATH0).toStdString(), first);
    EXPECT_TRUE(Enabled(IDC_DOWNLOAD));

    // A choice in another slot pulls every box: slot 0 gets its box's path back.
    Choose(1, MakeFile("second.bin", 1));
    EXPECT_EQ(window->SlotPath(0), first);
}

// What a path box's own context menu offered: its items' texts and whether each could be chosen.
struct MenuSeen {
    QStringList items;
    std::vector<bool> enabled;
};

// Opens the slot's path box's context menu, notes what it offers and chooses the item named item
// when it can be chosen; else the menu is closed.
MenuSeen ChooseFromPathBoxMenu(CKestrelDlg& window, int slot, const QString& item) {
    MenuSeen seen;
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, item] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            seen.items.append(action->text());
            seen.enabled.push_back(action->isEnabled());
            if (action->text() == item && action->isEnabled()) {
                chosen = action;
            }
        }
        if (chosen == nullptr) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll->start();
    QWidget* pathBox = window.GetDlgItem(PATH_IDS[slot]);
    QContextMenuEvent request(QContextMenuEvent::Keyboard, pathBox->rect().center(),
                              pathBox->mapToGlobal(pathBox->rect().center()));
    QApplication::sendEvent(pathBox, &request);
    if (seen.items.isEmpty()) {
        poll->deleteLater();
    }
    return seen;
}

// Clear empties the slot and its box, as a cancel in the chooser empties the slot; Download goes
// off with the last filled slot, and nothing changes while downloads lock the Open buttons.
TEST_F(WindowState, ClearInAPathBoxsMenuEmptiesTheSlotAndItsBoxUnlessDownloadsRun) {
    const std::string first = MakeFile("first.bin", 1);
    const std::string second = MakeFile("second.bin", 1);
    const struct {
        const char* what;
        std::vector<std::string> filled;
        bool locked;
        int slot;
        std::vector<std::string> after;
        bool downloadEnabled;
    } cases[] = {
        {"one of two filled slots", {first, second}, false, 1, {first, ""}, true},
        {"the last filled slot", {first}, false, 0, {""}, false},
        {"an empty slot beside a filled one", {first}, false, 2, {first}, true},
        {"while downloads run", {first, second}, true, 0, {first, second}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        for (int slot = 0; slot < MAX_SLOTS; ++slot) {
            window->SetSlotPath(slot, slot < static_cast<int>(test.filled.size())
                                          ? test.filled[static_cast<std::size_t>(slot)]
                                          : std::string());
        }
        window->UpdateData(false);
        for (const int id : DOWNLOAD_LOCKED_IDS) {
            window->EnableControl(id, !test.locked);
        }

        const MenuSeen seen = ChooseFromPathBoxMenu(*window, test.slot, "Clear");

        ASSERT_FALSE(seen.items.isEmpty());
        EXPECT_EQ(seen.items.back(), "Clear");
        EXPECT_EQ(seen.enabled.back(), !test.locked);
        EXPECT_GT(seen.items.size(), 1) << "the box's own editing items stay";
        for (int slot = 0; slot < MAX_SLOTS; ++slot) {
            const std::string expected = slot < static_cast<int>(test.after.size())
                                             ? test.after[static_cast<std::size_t>(slot)]
                                             : std::string();
            EXPECT_EQ(window->SlotPath(slot), expected) << slot;
            EXPECT_EQ(Text(PATH_IDS[slot]).toStdString(), expected) << slot;
        }
        EXPECT_EQ(Enabled(IDC_DOWNLOAD), test.downloadEnabled);
    }
}

TEST_F(WindowState, PushWritesMembersAndPullReadsTypedPaths) {
    window->SetSlotPath(3, "/images/os.pak");
    // The largest 32-bit unsigned value; handled as signed it would show as -1. The pull further
    // down must bring it back unchanged.
    window->SetSlotSize(3, 4294967295u);
    window->UpdateData(false);
    EXPECT_EQ(Text(IDC_PATH3), "/images/os.pak");
    EXPECT_EQ(Text(IDC_SIZE3), "4294967295");

    Type(IDC_PATH4, "/typed/안녕.bin");
    // Typing alone does not reach the slot.
    EXPECT_EQ(window->SlotPath(4), "");
    EXPECT_TRUE(window->UpdateData(true));
    EXPECT_EQ(window->SlotPath(4), "/typed/안녕.bin");
    EXPECT_EQ(window->SlotSize(3), 4294967295u);

    // A typed path that was not pulled is replaced by the slot's path at the next push.
    Type(IDC_PATH4, "/typed/other.bin");
    window->UpdateData(false);
    EXPECT_EQ(Text(IDC_PATH4), "/typed/안녕.bin");
}

TEST_F(WindowState, PullStopsAtANumberBoxThatHoldsNoNumberAfterPrompting) {
    BoxWatcher boxes;
    Type(IDC_SIZE0, "123");
    Type(IDC_SIZE1, "12x");
    Type(IDC_PATH0, "/typed.bin");

    // The pull goes box by box and stops at the first bad one without undoing anything: size 0 has
    // already become 123, while the paths, which come after the sizes, are not reached.
    EXPECT_FALSE(window->UpdateData(true));

    EXPECT_EQ(window->SlotSize(0), 123u);  // before the bad box
    EXPECT_EQ(window->SlotPath(0), "");    // after it: not pulled
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].title, ApplicationTitle());
    EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Warning);
    // The focus moves to the box that has to be corrected.
    EXPECT_EQ(window->focusWidget(), window->GetDlgItem(IDC_SIZE1));
}

TEST_F(WindowState, ExitPullsAndEndsTheWindowOnlyWhenThePullSucceeds) {
    BoxWatcher boxes;
    window->show();
    // The box takes unsigned numbers, so -1 fails the pull and the window stays open.
    Type(IDC_DOWNLOADED5, "-1");
    qobject_cast<QPushButton*>(window->GetDlgItem(IDOK))->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(boxes.Seen().size(), 1u);

    // With the number corrected the same click pulls every box, and so the typed path arrives as
    // well.
    Type(IDC_DOWNLOADED5, "7");
    Type(IDC_PATH1, "/typed.bin");
    qobject_cast<QPushButton*>(window->GetDlgItem(IDOK))->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), IDOK);
    EXPECT_EQ(window->SlotPath(1), "/typed.bin");
}

TEST_F(WindowState, EscapeEndsTheWindowWithoutAPull) {
    window->show();
    Type(IDC_PATH1, "/typed.bin");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // The result tells this end from the one through IDOK, and the typed path is given up.
    EXPECT_EQ(window->result(), IDCANCEL);
    EXPECT_EQ(window->SlotPath(1), "");
}

// Opens the About box the given way and reports what it showed, closing it.
QStringList AboutBoxTexts(const std::function<void()>& open) {
    // An empty list means that no About box opened, which the test of the system commands relies
    // on.
    QStringList texts;
    bool seen = false;
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &texts, &seen] {
        auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (about == nullptr) {
            return;
        }
        seen = true;
        // The title goes in before the labels, so the list has at least one entry whenever the box
        // was seen, and entry 0 is the title.
        texts.append(about->windowTitle());
        for (QLabel* label : about->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        poll->stop();
        poll->deleteLater();
        // Closes the box, which lets open() return; it runs the box modally and would otherwise
        // wait for a user.
        qobject_cast<QPushButton*>(about->GetDlgItem(IDOK))->click();
    });
    poll->start();
    open();
    // The handler removes the poll once it has found a box; when none opened, that is left to do
    // here.
    if (!seen) {
        poll->deleteLater();
    }
    return texts;
}

TEST_F(WindowState, AboutButtonAndMenuItemShowTheAboutBox) {
    const QStringList viaButton = AboutBoxTexts(
        [this] { qobject_cast<QPushButton*>(window->GetDlgItem(IDC_ABOUT))->click(); });
    ASSERT_GE(viaButton.size(), 3);
    EXPECT_EQ(viaButton[0], "Kestrel Info");
    EXPECT_TRUE(viaButton.contains("Kestrel Ver 0.21"));

    const QMenu* menu = window->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[0]->isSeparator());
    EXPECT_EQ(items[1]->text(), "Kestrel Info(&A)...");
    EXPECT_EQ(AboutBoxTexts([&items] { items[1]->trigger(); }), viaButton);
}

// Beside the About item: the line's checkable item, and "Stop watching" only while a line runs.
TEST_F(WindowState, TheContextMenuTurnsTheHandsFreeLineOnAndOff) {
    const QList<QAction*> items = window->findChild<QMenu*>()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[2]->text(), "Hands-free line(&H)");
    EXPECT_EQ(items[3]->text(), "Stop watching(&S)");
    EXPECT_TRUE(items[2]->isCheckable());
    EXPECT_FALSE(window->HandsFree());
    EXPECT_FALSE(items[3]->isEnabled());

    items[2]->trigger();
    EXPECT_TRUE(window->HandsFree());
    EXPECT_TRUE(items[2]->isChecked());
    items[2]->trigger();
    EXPECT_FALSE(window->HandsFree());
}

TEST_F(WindowState, SystemCommandsSixteenToThirtyOneOpenTheAboutBoxOthersDoNot) {
    // Both ends of the range and one value inside. All of 16 to 31 become 16 when the low four
    // bits are dropped.
    for (const unsigned command : {16u, 17u, 31u}) {
        EXPECT_FALSE(AboutBoxTexts([this, command] { window->OnSysCommand(command); }).isEmpty())
            << command;
    }
    // 15 and 32 lie just outside the range: without their low four bits they are 0 and 32.
    for (const unsigned command : {0u, 15u, 32u, 0xF060u}) {
        EXPECT_TRUE(AboutBoxTexts([this, command] { window->OnSysCommand(command); }).isEmpty())
            << command;
    }
}

}  // namespace
}  // namespace kestrel::test
