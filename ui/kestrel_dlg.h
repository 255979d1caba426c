// The program's only window: five image slots, eight device rows and the commands on them. It is
// also every download's owner: it holds the slots and shows the downloads' boxes, timers and bars.
// Its methods are in kestrel_dlg.cpp (set-up, buttons, menus) and kestrel_dlg_download.cpp,
// kestrel_dlg_monitor.cpp, kestrel_dlg_owner.cpp, kestrel_dlg_bench.cpp, kestrel_dlg_watch.cpp and
// kestrel_dlg_end.cpp (the Download command, the monitor, the owner, the remembered bench, the
// hands-free line, the end).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include "bench_memory.h"
#include "device/arrival_events.h"
#include "device/device_access.h"
#include "engine/constants.h"
#include "engine/owner.h"
#include "engine/pacer.h"
#include "launch_options.h"
#include "line_delivery.h"
#include "program_name.h"
#include "report/report_builder.h"
#include "row_result_look.h"
#include "run/download_run.h"
#include "run/line_watch.h"
#include "run/place_counts.h"
#include "run_history.h"
#include "template_dialog.h"
#include "window_thread_calls.h"

class QProgressBar;

namespace kestrel {

class CKestrelDlg final : public TemplateDialog, public Owner, public run::WatchView {
public:
    // devices finds the devices and opens their links; pacer paces the downloads and the spacing
    // of their starts. Both outlive the window. A download that waits longer than
    // replyTimeoutSeconds for a reply is stopped; none: it waits as long as the device takes.
    // bench, when given, outlives the window: its slots are put back at the start, and the slots
    // and ports are remembered in it at each Download and at the end.
    CKestrelDlg(DeviceAccess& devices, Pacer& pacer,
                std::optional<double> replyTimeoutSeconds = std::nullopt,
                BenchMemory* bench = nullptr, QWidget* parent = nullptr);
    ~CKestrelDlg() override;

    // Owner: called by download threads (and by discovery on the window's thread).
    void ErrorBox(int row, std::string_view text, std::string_view title) override;
    void ApplicationBox(int row, std::string_view text) override;
    void StartMonitorTimer(std::uint32_t timerId) override;
    void ResetProgressBar(int row) override;

    // The window's handlers, on its thread; the buttons, the timers and the menu lead here.
    void OnOpenSlot(int slot);
    void OnDownload();
    void OnTimer(std::uint32_t timerId) override;
    void OnAbout();
    void OnSysCommand(unsigned commandId) override;
    // True when any of the eight records holds a busy state and its download has not ended (a
    // download stopped on its way leaves a busy state behind).
    bool AnyDeviceBusy() const;
    // The files the window opens with in its first slots, in slot order, before it is made (the
    // demo's samples): Download can be pressed at once, and no remembered slot is put back.
    void SetStartingSlots(std::vector<std::string> paths);
    // The bench's station and its publishing to the line's broker, before the window is made:
    // the publisher starts with it (or at the first Download, if it could not) and lives while
    // it does.
    void SetLine(WindowLine line);
    // Download runs a hands-free line (the context menu's "Hands-free line" item).
    void SetHandsFree(bool handsFree);
    bool HandsFree() const { return m_handsFree; }
    bool Watching() const { return m_watch != nullptr; }
    // The context menu's "Stop watching": no device is taken any more; the running downloads
    // end, and the controls come back after the last.
    void OnStopWatching();
    // A quit signal ends the window at once, without the question Escape and the close box ask:
    // nobody may be at the screen to answer it. The run it stops is logged as stopped by it.
    void CloseWithoutAsking(int stopSignal);

    // WatchView: on the window's thread, from within the watch's calls; a box they show is
    // posted, so that no box runs inside the watch.
    void OnUnitStarted(int unit, int row, const DeviceEntry& device) override;
    void OnUnitEnded(const run::UnitEnd& end) override;
    void OnLeftAlone(const DeviceEntry& device) override;
    void OnWaiting(const DeviceEntry& device) override;
    void OnDownloadStopped(const run::ReplyStop& stop) override;
    void OnImageChanged(const std::string& path) override;
    // A download's box waits for the operator; once its device has gone, nobody needs to.
    void OnDeviceLeft(int row) override;
    void OnRowFreed(int row) override;
    void OnDeviceRootGone(const std::string& deviceRoot) override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(DataExchange& exchange) override;
    void OnCommand(int id) override;
    // Escape and the close box: while downloads run, a question that leaves them running asks
    // first, and only its Yes ends the window.
    void OnCancel() override;
    // Every way the window ends passes here: downloads are stopped and joined first.
    void done(int result) override;

private:
    // The file chooser for one slot: on a choice, the path goes into buffer and into the path box.
    void ChooseImageFile(int pathBoxId, std::string& buffer);
    // path in the slot and in its path box.
    void ShowSlotPath(int slot, const std::string& path);
    void ShowStartingSlots();
    void EnableDownloadControls(bool enable);
    // The row's text, counters and bar for the state, as one tick shows them.
    void ShowState(int row, std::int32_t state, DeviceRecord& record);
    // The part of a package that the row's device is being sent, as kestrel-cli names it; empty
    // for any other file, whose row names the slot's own file as the system's rows do.
    std::string PackagePartName(int row, const DeviceRecord& record) const;
    // The row's last text and count once the download thread has returned: the first failure
    // the download met, else its last state; the bytes of the last file part sent.
    void ShowDownloadEnd(int row, std::int32_t state, const DeviceRecord& record);
    // The run's tick, on FRONT_END_TICK and whenever a download returns: the reply limit is
    // applied, the units that ended are taken (on a line), and a run whose threads have all
    // returned is ended.
    void OnRunTick();
    // Each path box's tool tip follows its text (ShowPathToolTip): the name the device gets when
    // the file's own name is cut.
    void ShowNamesOnDevice();
    // Each path box's own context menu ends with CLEAR_SLOT_MENU_TEXT, enabled as the slot's Open
    // button is.
    void OfferClearInPathBoxes();
    // The path box's "Clear": the slot and its box are emptied; Download stays enabled while
    // another slot is filled.
    void OnClearSlot(int slot);
    // The remembered slots put back at the start: a file changed since it was last used is named
    // in its path box's tool tip, and every such slot in one box.
    void RecallBench();
    // Remembers the slots, their files' facts and the ports for the next start; a failure is said
    // once, and so is a file that could not be read being moved aside.
    void RememberBench();
    // What the bench's file did, in a box, or on standard error once the window is ending.
    void TellBenchFile(const std::string& text);
    // The slot's path box tool tip for path: the name cut for the device, and how the remembered
    // file changed since it was last used, each when it applies.
    void ShowPathToolTip(int slot, const std::string& path);
    // The application's box, opened from the window's own loop: over the window once it shows, and
    // never once it has ended.
    void ApplicationBoxLater(std::string text);
    // The end handling of one device's watch.
    void EndMonitoring(std::uint32_t timerId);
    // The speed field reads 0 once no download runs and no row is watched.
    void ShowNoSpeedWhenIdle();
    // A Download whose files were refused, with the reason, in the run log.
    void LogRefusedDownload(report::ImageCheck images);
    // Each row's tool tip names its device (its form, path, port and serial), or the port it is
    // bound to, and its place with what the place's units did since the window opened.
    void ShowRowDevices(const std::vector<report::RowDevice>& devices);
    void ShowRowDevice(int row, const DeviceEntry* device);
    void ShowRowToolTip(int row);
    // The row's state text in the look of its unit's result and of its device's departure.
    void ShowRowLook(int row);
    // The row shows no result and no departure (a new unit, a new Download).
    void ClearRowResult(int row);
    // The counts of the watch under way, else those the ended watches left.
    const run::PlaceCounts& PlaceCountsShown() const;
    // The Download of a hands-free line, on the images checked and held for it.
    void StartWatch(report::ImageCheck images);
    void OnWatchEvents();
    // Once the watch takes no more devices and none downloads: it ends, and the controls return.
    void EndWatchWhenDone();
    // Waits for the watch's downloads and ends their units; the watch is gone then.
    void EndWatch();
    void UpdateWatchMenu();
    // On a line: the row's device has gone while its download ran, so that none of its boxes
    // waits for the operator any more.
    bool RowDeviceLeft(int row) const;
    // One box naming the devices a port list left alone, if any.
    void TellLeftAlone();
    // Gives the seven controls back once every download thread has returned, every row has shown
    // its end and no record is busy.
    void UnlockWhenDownloadsEnd();
    void SetBarPosition(int row, std::uint32_t position);
    // A Download's or a line's downloads have not all ended; a line that writes no device runs
    // none.
    bool DownloadsRunning() const;
    void StopDownloads();
    // The publisher started when publishing is asked for; false, with the reason in a box, when
    // it cannot be.
    bool StartDelivery();
    // The publisher's news in the window's title, where it stays in sight and waits for nobody.
    void ShowLineNews(const std::string& line);
    // A new run in m_run, woken by its returns and ticked while it lasts.
    void BeginRun();
    // Hands the current run's report to the run log, once its threads have returned.
    void EndRun(bool interrupted);

    std::array<std::string, MAX_DEVICES> m_stateText;
    std::array<std::uint32_t, MAX_DEVICES> m_downloaded{};
    std::uint32_t m_speed = 0;
    std::array<QProgressBar*, MAX_DEVICES> m_progress{};
    QIcon m_hIcon;
    // The chain entry whose bytes a row counts, so that each listed file starts its count at 0.
    std::array<int, MAX_DEVICES> m_shownChainEntry{};

    DeviceAccess& m_devices;
    Pacer& m_pacer;
    std::optional<double> m_replyTimeoutSeconds;
    WindowThreadCalls m_calls;
    // Before the runs, whose feed it is, and the run log, whose worker keeps its records: it goes
    // after both.
    LineDelivery m_delivery;
    // The window's own title, which the publisher's news follows.
    QString m_title;
    // A record the outbox could not take is said once.
    bool m_recordFailureSaid = false;
    // The Download under way, from discovery until its threads have returned.
    std::unique_ptr<run::DownloadRun> m_run;
    // The last run ended, until the next begins: a row still watched shows its end from it.
    std::unique_ptr<run::DownloadRun> m_endedRun;
    // The run's returns, and its tick.
    std::unique_ptr<QSocketNotifier> m_returnNotifier;
    QTimer m_runTick;
    // The run's one box for downloads that could not be started has been shown.
    bool m_startFailureShown = false;
    RunHistory m_history;
    BenchMemory* m_bench;
    std::vector<std::string> m_startingSlots;
    // A remembered slot's file that changed since it was last used, told while its path is in the
    // slot and until it is used again.
    struct ChangedSlot {
        std::string path;
        std::string change;
    };
    std::array<std::optional<ChangedSlot>, MAX_SLOTS> m_changedSlots;
    // A failed write of the bench is said once.
    bool m_benchFailureSaid = false;
    bool m_handsFree = false;
    QAction* m_handsFreeItem = nullptr;
    QAction* m_stopWatchingItem = nullptr;
    // A hands-free line: its arrivals, the watch over m_run and what its arrivals wake. Last, so
    // that the watch goes before the run and the events it holds.
    std::optional<ArrivalEvents> m_arrivalEvents;
    std::unique_ptr<run::LineWatch> m_watch;
    std::unique_ptr<QSocketNotifier> m_arrivalNotifier;
    std::array<bool, MAX_DEVICES> m_rowDeviceLeft{};
    // What each row shows beside its text: its device, its unit's result and when its device left.
    std::array<std::optional<DeviceEntry>, MAX_DEVICES> m_rowDevice;
    std::array<RowResult, MAX_DEVICES> m_rowResult{};
    std::array<std::optional<std::chrono::system_clock::time_point>, MAX_DEVICES> m_rowLeftAt;
    // The units of each place since the window opened, as the watches counted them.
    run::PlaceCounts m_placeCounts;
    // The question before stopping the downloads, while it is up.
    QPointer<QMessageBox> m_stopQuestion;
    // The quit signal that closed the window; 0 while none has.
    int m_stopSignal = 0;
};

}  // namespace kestrel
