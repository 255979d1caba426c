// The progress monitor driven through records: texts, counters, bar, speed and the end handling.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <initializer_list>
#include <vector>

#include "ui/elided_label.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

namespace kestrel::test {
namespace {

// Drives the progress monitor by hand: a test writes a row's entry in g_deviceRecords in the place
// of a download thread, calls Tick for that row, and reads the state text, byte count, bar and
// speed back from the window. Rows have their own text, count and bar but share one speed field
// and one set of controls locked during a download. Fields must be set before the tick that should
// see them, and READY followed by a tick starts a row afresh. StartTimer and TimerRunning cover
// the other half, when the watch on a row ends and the controls come back.
class Monitor : public WindowTest {
protected:
    Monitor() {
        window->SetSlotPath(0, "/img/boot/NK.bin");
        // A package counts as its two parts, so with NK.bin the file count shown is 3.
        window->SetSlotPath(1, "/img/os.PAK");
        window->SetSlotPath(3, "/img/late.bin");  // after the empty slot 2: not counted
    }
    // Returns the shared global record itself, so what a test writes here is what the next
    // Tick(row) reads.
    DeviceRecord& Record(int row) { return g_deviceRecords[row]; }
    // Leaves the row showing `count` bytes, speed twice that, and the bar at `percent`.
    void ShowSending(int row, std::uint32_t count, std::uint32_t percent) {
        DeviceRecord& record = Record(row);
        // The READY tick sets the shown count to 0, so the row then shows exactly `count` and
        // nothing added from before. It does not take bytesSinceTick, which is why that field is
        // assigned afterwards, not added to.
        record.PublishState(STATE_READY);
        Tick(row);
        // Works the length back from the wanted bar: 1000 bytes at 40 percent need 1000 × 100 / 40
        // = 2500. Percent must not be 0, and count must stay at or below 42949672 or the 32-bit
        // product wraps.
        record.currentFileLength = count * 100 / percent;
        record.bytesSinceTick = count;
        record.PublishState(STATE_SEND_IMAGE);
        Tick(row);
    }
    void StartTimer(int row) {
        window->StartMonitorTimer(TIMER_ID_BASE + static_cast<std::uint32_t>(row));
        // Delivers posted events at once, as the tests go on without returning to an event loop.
        QCoreApplication::sendPostedEvents();
    }
    bool TimerRunning(int row) const {
        return window->IsTimerRunning(TIMER_ID_BASE + static_cast<std::uint32_t>(row));
    }
};

// A bar of 40 and 300 bytes left mean that the tick did not touch them. In the data states the bar
// is 0 because 1300 of 4294967290 bytes is less than one percent.
struct StateCase {
    std::int32_t state;
    std::string text;
    QString downloaded;
    QString speed;
    int bar;
    std::uint32_t bytesLeft;  // in the record after the tick
};

TEST_F(Monitor, EachStateShowsItsTextCountersAndBar) {
    // Before each tick the row shows 1000 bytes at 2000 bytes/s and its bar at 40; the record
    // holds 300 new bytes of a file of 0xFFFFFFFA bytes, slot 1, chain entry 1.
    const StateCase cases[] = {
        {STATE_READY, "Ready", "0", "0", 40, 300},
        {STATE_CONFIGURATION, "Configuration", "1000", "2000", 40, 300},
        {STATE_SEND_HEADER, "Send - Image Header", "1000", "2000", 40, 300},
        {STATE_SEND_FILE_COUNT, "Send Number of Files : 3", "1000", "2000", 40, 300},
        {STATE_SEND_FILE_NAME, "Send File Name : os.PAK", "1000", "2000", 0, 300},
        {STATE_SEND_LENGTH, "Send Image's Length : 4294967290", "1000", "2000", 40, 300},
        {STATE_SEND_IMAGE, "Send Image ...", "1300", "600", 0, 0},
        {STATE_CONNECT_ERROR, "Connect Error !", "1000", "2000", 40, 300},
        {STATE_FILE_OPEN_ERROR, "File Open Error !", "1000", "2000", 40, 300},
        {STATE_FILE_SENT, "One File Download Complete", "1300", "600", 0, 0},
        {STATE_CHECKSUM_ERROR, "Data Checksum Error !", "1000", "2000", 40, 300},
        {STATE_ALL_DONE, "All Files Download Complete", "1000", "2000", 40, 300},
        {STATE_SEND_REGION_INFO, "Send Multi-bin region Info", "1000", "2000", 40, 300},
        // A new listed file starts the row's count again.
        {STATE_SEND_CHAIN_IMAGE, "Send Image : EBOOT.bin ...", "300", "600", 0, 0},
        {STATE_PROGRAMMING, "Programming to Flash...", "1000", "2000", 0, 300},
        {STATE_PROGRAM_DONE, "Programming to Flash Completed", "1000", "2000", 0, 300},
        {STATE_PROGRAM_ERROR, "Flash Program Error !", "1000", "2000", 40, 300},
    };
    // Chain entries count from 0, so entry 1 picks EBOOT.bin.
    const auto names = std::make_shared<const ChainNames>(ChainNames{"NK.bin", "EBOOT.bin"});
    for (const StateCase& test : cases) {
        SCOPED_TRACE(test.text);
        // Puts the row back to the same starting picture, so no case depends on the one before,
        // not even after an error state.
        ShowSending(1, 1000, 40);
        ASSERT_EQ(Text(DOWNLOADED_IDS[1]), "1000");
        ASSERT_EQ(Bar(1), 40);
        DeviceRecord& record = Record(1);
        record.currentSlot = 1;
        // The value lies above the signed 32-bit range; read as signed it would show as -6.
        record.currentFileLength = 0xFFFFFFFAu;
        record.currentChainEntry = 1;
        record.chainNames = names;
        record.bytesSinceTick = 300;
        if (test.state == STATE_ALL_DONE) {
            record.MarkLinkClosed();  // the download's own end, not a package's
        }
        record.PublishState(test.state);
        Tick(1);
        EXPECT_EQ(Text(STATE_IDS[1]).toStdString(), test.text);
        EXPECT_EQ(Text(DOWNLOADED_IDS[1]), test.downloaded);
        EXPECT_EQ(Text(IDC_SPEED), test.speed);
        EXPECT_EQ(Bar(1), test.bar);
        // Only the data states take the new bytes: the count goes from 1000 to 1300, the speed
        // becomes 600 and the record drops to 0. In other states the 300 bytes stay for a later
        // tick.
        EXPECT_EQ(record.bytesSinceTick.load(), test.bytesLeft);
        EXPECT_EQ(Text(STATE_IDS[0]), "Ready");  // other rows keep what they show
    }
}

TEST_F(Monitor, APackagesOwnEndKeepsTheRowsTextUntilTheDownloadEnds) {
    DeviceRecord& record = Record(1);
    record.PublishState(STATE_PROGRAM_DONE);
    Tick(1);
    record.PublishState(STATE_ALL_DONE);
    Tick(1);
    EXPECT_EQ(Text(STATE_IDS[1]), "Programming to Flash Completed");
    // ALL_DONE is published both after a package and after the whole download; the closed link
    // tells the two apart, so it is marked before the state is published again.
    record.MarkLinkClosed();
    record.PublishState(STATE_ALL_DONE);
    Tick(1);
    EXPECT_EQ(Text(STATE_IDS[1]), "All Files Download Complete");
}

TEST_F(Monitor, AnImageOf3GiBShowsItsWholeLength) {
    // 3 × 2^30 is above 2147483647, so a signed 32-bit length would come out negative.
    Record(1).currentFileLength = 3221225472u;
    Record(1).PublishState(STATE_SEND_LENGTH);
    Tick(1);
    EXPECT_EQ(Text(STATE_IDS[1]), "Send Image's Length : 3221225472");
}

TEST_F(Monitor, AStateTooLongForItsLabelStaysOnOneLineElidedInTheMiddle) {
    window->SetSlotPath(0, "/img/NK_WINCE600_ARMV4I_RELEASE1.BIN");
    window->SetSlotPath(2, "/img/EBOOT.nb0");
    struct {
        int slot;
        std::string text;
        bool elided;
    } const cases[] = {
        {0, "Send File Name : NK_WINCE600_ARMV4I_RELEASE1.BIN", true},
        {2, "Send File Name : EBOOT.nb0", false},
    };
    // Both cases use row 4 and their order matters: the short text comes second, so it also proves
    // that the tool tip left by the long one is cleared.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        Record(4).currentSlot = test.slot;
        Record(4).PublishState(STATE_SEND_FILE_NAME);
        Tick(4);
        const auto* label = dynamic_cast<const ElidedLabel*>(window->GetDlgItem(STATE_IDS[4]));
        ASSERT_NE(label, nullptr);
        const QString whole = QString::fromStdString(test.text);
        // The label keeps the full text and shortens only what it displays, so text() must not
        // change with the width.
        EXPECT_EQ(label->text(), whole);
        EXPECT_FALSE(label->wordWrap());
        const QString shown = label->DisplayedText();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        if (test.elided) {
            EXPECT_TRUE(shown.startsWith("Send File")) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(".BIN")) << shown.toStdString();
            EXPECT_EQ(label->toolTip(), whole);
        } else {
            EXPECT_EQ(shown, whole);
            EXPECT_EQ(label->toolTip(), "");
        }
    }
}

TEST_F(Monitor, PercentageIsExactForLargeFilesAndGuardedForEmptyOnes) {
    // 30000000 × 100 is past the signed 32-bit range and 4294967295 × 100 past the unsigned one,
    // so the percentage needs wider arithmetic. A length of 0 must not be divided by, and 1 of 3,
    // 33.3 percent, shows as 33.
    struct {
        std::uint32_t length;
        std::uint32_t sent;
        int bar;
    } const cases[] = {
        {60000000, 30000000, 50},
        {4294967295u, 4294967295u, 100},
        {0, 0, 0},
        {0, 5, 0},
        {100, 250, 100},  // above the range: a full bar
        {3, 1, 33},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.sent << " of " << test.length);
        // Clears the count of the case before, which the bar would otherwise include.
        Record(2).PublishState(STATE_READY);
        Tick(2);
        Record(2).currentFileLength = test.length;
        Record(2).bytesSinceTick = test.sent;
        Record(2).PublishState(STATE_FILE_SENT);
        Tick(2);
        EXPECT_EQ(Bar(2), test.bar);
    }
}

TEST_F(Monitor, FileNameShowsOldCountsOnceThenZero) {
    ShowSending(0, 65530, 50);
    EXPECT_EQ(Text(IDC_SPEED), "131060");
    Record(0).currentSlot = 0;
    Record(0).PublishState(STATE_SEND_FILE_NAME);
    // The first tick in this state clears the bar but leaves the last file's count and speed
    // readable; the second tick, with nothing new published, sets both to 0.
    Tick(0);
    EXPECT_EQ(Text(STATE_IDS[0]), "Send File Name : NK.bin");
    EXPECT_EQ(Text(DOWNLOADED_IDS[0]), "65530");
    EXPECT_EQ(Text(IDC_SPEED), "131060");
    EXPECT_EQ(Bar(0), 0);
    Tick(0);
    EXPECT_EQ(Text(DOWNLOADED_IDS[0]), "0");
    EXPECT_EQ(Text(IDC_SPEED), "0");
}

TEST_F(Monitor, SpeedShowsWhicheverSendingDeviceTickedLast) {
    ShowSending(0, 1000, 10);
    ShowSending(1, 3000, 10);
    EXPECT_EQ(Text(IDC_SPEED), "6000");
    // Row 0 is still in its sending state, so new bytes alone are enough: 1000 + 100 gives 1100,
    // and the shared speed field changes from row 1's 6000 to 200. Row 1's own count stays.
    Record(0).bytesSinceTick = 100;
    Tick(0);
    EXPECT_EQ(Text(IDC_SPEED), "200");
    EXPECT_EQ(Text(DOWNLOADED_IDS[0]), "1100");
    EXPECT_EQ(Text(DOWNLOADED_IDS[1]), "3000");
}

TEST_F(Monitor, UnknownStatesAndForeignTimersChangeNothing) {
    ShowSending(3, 500, 20);
    StartTimer(3);
    // A state the monitor does not know must neither alter the row nor stop its timer.
    for (const std::int32_t state : {17, -1}) {
        Record(3).PublishState(state);
        Tick(3);
        EXPECT_EQ(Text(STATE_IDS[3]), "Send Image ...");
        EXPECT_EQ(Bar(3), 20);
        EXPECT_TRUE(TimerRunning(3));
    }
    Record(3).PublishState(STATE_ALL_DONE);
    // The ids lie just outside the eight rows' range, TIMER_ID_BASE to TIMER_ID_BASE + 7, and 0
    // belongs to no row. OnTimer must ignore them and not index a record with them.
    for (const std::uint32_t timerId : {0u, TIMER_ID_BASE - 1, TIMER_ID_BASE + 8}) {
        window->OnTimer(timerId);
    }
    EXPECT_EQ(Text(STATE_IDS[3]), "Send Image ...");
    EXPECT_TRUE(TimerRunning(3));
}

TEST_F(Monitor, TheWatchEndsWithTheDownloadThreadNotAtAnEndState) {
    // As after Download found two devices.
    for (const int id : DOWNLOAD_LOCKED_IDS) {
        window->EnableControl(id, false);
    }
    StartTimer(0);
    StartTimer(1);
    ShowSending(1, 500, 50);
    Record(1).PublishState(STATE_PROGRAMMING);
    Record(0).PublishState(STATE_CONNECT_ERROR);
    Tick(0);
    EXPECT_TRUE(TimerRunning(0));  // a download goes on after a failed reply wait
    // Only this mark ends the watch, and only at the row's next tick. Row 1 is still running, so
    // the controls stay locked and its speed of 1000 stays on show.
    Record(0).MarkDownloadEnded();
    Tick(0);
    EXPECT_FALSE(TimerRunning(0));
    EXPECT_TRUE(TimerRunning(1));
    EXPECT_EQ(DownloadControlsEnabled(), false);
    EXPECT_EQ(Text(IDC_SPEED), "1000");

    // Even ALL_DONE does not stop the timer, since the thread has not yet marked its end.
    Record(1).PublishState(STATE_ALL_DONE);
    Tick(1);
    EXPECT_TRUE(TimerRunning(1));
    EXPECT_EQ(DownloadControlsEnabled(), false);
    Record(1).MarkDownloadEnded();
    // The last running row has now ended, so this tick also unlocks the controls and sets the
    // speed to 0. Both rows keep their final texts.
    Tick(1);
    EXPECT_FALSE(TimerRunning(1));
    EXPECT_EQ(DownloadControlsEnabled(), true);
    EXPECT_TRUE(Enabled(IDC_ABOUT));
    EXPECT_EQ(Text(STATE_IDS[0]), "Connect Error !");
    EXPECT_EQ(Text(STATE_IDS[1]), "All Files Download Complete");
    // Nothing is sent any more.
    EXPECT_EQ(Text(IDC_SPEED), "0");
}

TEST_F(Monitor, WhateverStateADownloadEndsInEndsTheWatchAndLeavesNothingBusy) {
    // Rows that are ready, or that ended earlier with an error, must not count as busy and so hold
    // the controls locked.
    Record(6).PublishState(STATE_READY);
    Record(7).PublishState(STATE_PROGRAM_ERROR);  // left by an earlier download
    Record(7).MarkDownloadEnded();
    // A stopped download may leave a busy state behind.
    for (const std::int32_t state :
         {STATE_CONNECT_ERROR, STATE_FILE_OPEN_ERROR, STATE_CHECKSUM_ERROR, STATE_ALL_DONE,
          STATE_PROGRAM_ERROR, STATE_PROGRAMMING, STATE_SEND_LENGTH}) {
        SCOPED_TRACE(state);
        for (const int id : DOWNLOAD_LOCKED_IDS) {
            window->EnableControl(id, false);
        }
        StartTimer(0);
        // No tick comes between the two states, so the monitor sees just the final one together
        // with the end mark.
        Record(0).PublishState(STATE_READY);
        Record(0).PublishState(state);
        Record(0).MarkDownloadEnded();
        Tick(0);
        EXPECT_FALSE(TimerRunning(0));
        EXPECT_EQ(DownloadControlsEnabled(), true);
    }
    EXPECT_FALSE(window->AnyDeviceBusy());
    // A programmed file still counts as busy, because another file may follow; the end mark is
    // what frees the row.
    Record(5).PublishState(STATE_PROGRAM_DONE);
    EXPECT_TRUE(window->AnyDeviceBusy());
    Record(5).MarkDownloadEnded();
    EXPECT_FALSE(window->AnyDeviceBusy());
}

// One step of a download as its thread takes it: the state it publishes, the bytes it writes in
// it (a data state begins a file part), and whether a tick sees the record before the next step.
struct Step {
    std::int32_t state;
    // The defaults let a table write a step as its state alone, such as {STATE_SEND_HEADER}: no
    // bytes, and seen by a tick.
    std::uint32_t bytes = 0;
    bool ticked = true;
};

// lastCount is the size of the last file part sent, not the sum of the parts.
struct SequenceCase {
    const char* what;
    std::vector<Step> steps;
    std::string lastText;
    QString lastCount;
};

// The steps of one file part answered with reply, every step seen by a tick or none.
std::vector<Step> FilePart(std::uint32_t bytes, std::int32_t reply, bool ticked = true) {
    // The bytes belong to the SEND_IMAGE step alone, since the loop that plays the steps restarts
    // the byte counter there. The reply comes last, as a device answers after programming.
    return {{STATE_SEND_FILE_NAME, 0, ticked}, {STATE_SEND_LENGTH, 0, ticked},
            {STATE_SEND_IMAGE, bytes, ticked}, {STATE_FILE_SENT, 0, ticked},
            {STATE_PROGRAMMING, 0, ticked},    {reply, 0, ticked}};
}

// Flattens the parts in the order given, so a case reads as the course of one download.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> steps;
    for (const auto& part : parts) {
        steps.insert(steps.end(), part.begin(), part.end());
    }
    return steps;
}

TEST_F(Monitor, ARowEndsWithTheDownloadsFirstFailureOrCompleteAndTheLastPartsBytes) {
    const std::vector<Step> start = {
        {STATE_CONFIGURATION}, {STATE_SEND_HEADER}, {STATE_SEND_FILE_COUNT}};
    // A package's end and the download's end are the same state here; the two names only mark
    // where each stands in a case.
    const std::vector<Step> packageEnd = {{STATE_ALL_DONE}};
    const std::vector<Step> allDone = {{STATE_ALL_DONE}};
    // The first failure decides the final text, whatever follows: NAK for 100 bytes and then ACK
    // for 200 ends as "Flash Program Error !" with a count of 200. With the unticked errors the
    // record itself must remember the failure from PublishState, as no tick ever sees those
    // states.
    const SequenceCase cases[] = {
        {"every group ACK",
         Join({start, FilePart(3000000, STATE_PROGRAM_DONE), FilePart(1000, STATE_PROGRAM_DONE),
               allDone}),
         "All Files Download Complete", "1000"},
        {"package then NAK",
         Join({start, FilePart(262144, STATE_PROGRAM_DONE), FilePart(5000, STATE_PROGRAM_DONE),
               packageEnd, FilePart(700, STATE_PROGRAM_ERROR), allDone}),
         "Flash Program Error !", "700"},
        {"NAK then ACK",
         Join({start, FilePart(100, STATE_PROGRAM_ERROR), FilePart(200, STATE_PROGRAM_DONE),
               allDone}),
         "Flash Program Error !", "200"},
        {"connect error after a package",
         Join({start, FilePart(262144, STATE_PROGRAM_DONE), FilePart(5000, STATE_PROGRAM_DONE),
               packageEnd, FilePart(300, STATE_CONNECT_ERROR), FilePart(400, STATE_PROGRAM_DONE),
               allDone}),
         "Connect Error !", "400"},
        {"a file that cannot be opened after one sent",
         Join({start, FilePart(100, STATE_PROGRAM_DONE), {{STATE_FILE_OPEN_ERROR}}}),
         "File Open Error !", "100"},
        {"error states shorter than a tick",
         Join({start, FilePart(100, STATE_PROGRAM_ERROR, false),
               FilePart(200, STATE_CONNECT_ERROR, false), FilePart(300, STATE_PROGRAM_DONE),
               allDone}),
         "Flash Program Error !", "300"},
        {"a whole download between two ticks",
         Join({FilePart(3145728, STATE_PROGRAM_DONE, false), {{STATE_ALL_DONE, 0, false}}}),
         "All Files Download Complete", "3145728"},
    };
    for (const SequenceCase& test : cases) {
        SCOPED_TRACE(test.what);
        StartTimer(2);
        DeviceRecord& record = Record(2);
        // Drops the failure and the count the previous case left on this row; without it that
        // failure would still win.
        record.PublishState(STATE_READY);
        record.bytesSinceTick.store(0);
        Tick(2);
        for (const Step& step : test.steps) {
            if (step.state == STATE_SEND_IMAGE) {
                // A new part starts from zero before its state is published. In the case with
                // unticked errors, parts of 100 and 200 bytes are never taken by a tick, and
                // without this the third would show 600 and not 300.
                record.bytesSinceTick.store(0);
                record.currentFileLength = step.bytes;
            }
            record.PublishState(step.state);
            // Bytes are added after the state is out, as a thread sends them once it has entered
            // the state.
            record.bytesSinceTick.fetch_add(step.bytes);
            if (step.ticked) {
                Tick(2);
            }
        }
        EXPECT_TRUE(TimerRunning(2));
        record.MarkDownloadEnded();
        // For the download that fits between two ticks, this single tick must show the final text
        // and all 3145728 bytes, and stop the timer as well.
        Tick(2);
        EXPECT_EQ(Text(STATE_IDS[2]).toStdString(), test.lastText);
        EXPECT_EQ(Text(DOWNLOADED_IDS[2]), test.lastCount);
        EXPECT_FALSE(TimerRunning(2));
    }
}

}  // namespace
}  // namespace kestrel::test
