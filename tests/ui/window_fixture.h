// Test doubles and helpers for driving the main window: scripted devices, boxes, a window fixture.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/device_access.h"
#include "device/discovery_form.h"
#include "engine/link_backend.h"
#include "engine/real_pacer.h"
#include "tests/support/temp_dir.h"
#include "ui/kestrel_dlg.h"

namespace kestrel::test {

// Device links that accept every write (unless told to hold them) and answer each reply read from
// a script, then "ACK" once the gate is open; a closed gate holds the reading download until it
// opens or is stopped.
class ScriptedLinks final : public LinkBackend {
public:
    OpenResult Open(const std::string& pipePath, std::stop_token stop) override;
    bool Write(PipeHandle pipe, std::span<const std::uint8_t> bytes, std::stop_token stop) override;
    ReadResult Read(PipeHandle pipe, std::span<std::uint8_t> buffer, std::stop_token stop) override;
    // Nothing ever waits: the replies are handed out to reads alone.
    ReadResult ReadWaiting(PipeHandle pipe, std::span<std::uint8_t> buffer,
                           std::stop_token stop) override;
    void Close(PipeHandle pipe) override;

    void SetOpenFails(bool fails);
    // Every write waits until it is stopped, as on a device that takes no data.
    void HoldWrites();
    // Replies handed out first, one per read, whatever the gate.
    void QueueReply(std::string reply);
    void OpenGate();
    int OpenPipes() const;
    int BlockedReads() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_openFails = false;
    bool m_holdWrites = false;
    bool m_gateOpen = false;
    std::deque<std::string> m_replies;
    int m_openPipes = 0;
    int m_blockedReads = 0;
    int m_nextHandle = 0;
};

// Fast pauses; while told to, it also holds record 0's download in one state until released or
// told another, which lets a download held in the first go on to the next.
class HoldingPacer final : public Pacer {
public:
    void Pause(std::chrono::milliseconds duration, std::stop_token stop) override;
    double PaceFactor() const override { return m_fast.PaceFactor(); }
    void HoldInState(std::int32_t state);
    void Release();

private:
    RealPacer m_fast{0.001};
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::optional<std::int32_t> m_heldState;
};

// A discovery form that lists a set number of devices, opens each, and links them to
// ScriptedLinks.
class FakeDevices final : public DiscoveryForm {
public:
    std::vector<DeviceEntry> ListDevices(std::string_view interfaceClass) override;
    ProbeResult Probe(const std::string& devicePath) override;
    LinkBackend& Links() override { return links; }

    int count = 1;
    int findCalls = 0;
    ScriptedLinks links;
};

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

// Notes every message box that opens and, unless told to leave them, closes it with OK.
class BoxWatcher {
public:
    explicit BoxWatcher(bool closeBoxes = true);
    const std::vector<SeenBox>& Seen() const { return m_seen; }
    // The box that is open now, or null.
    QMessageBox* OpenBox() const;

private:
    void Look();

    bool m_closeBoxes;
    QTimer m_timer;
    std::vector<SeenBox> m_seen;
    std::vector<QPointer<QMessageBox>> m_noted;
};

// The window set up as the shell would, over fake devices, with every record cleared.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() : WindowTest(std::make_unique<FakeDevices>()) {}
    ~WindowTest() override;

    QString Text(int id) const;
    bool Enabled(int id) const;
    int Bar(int row) const;
    // Enabled state of the seven controls that downloads lock, as one answer when they agree.
    std::optional<bool> DownloadControlsEnabled() const;
    // A file of this many bytes in the test's folder.
    std::string MakeFile(const std::string& name, std::size_t size);
    void Tick(int row) { window->OnTimer(TIMER_ID_BASE + static_cast<std::uint32_t>(row)); }

    testing::TempDir folder;
    // Owned by access, which the window asks as it asks the program's own forms.
    FakeDevices& devices;
    DeviceAccess access;
    HoldingPacer pacer;
    std::unique_ptr<CKestrelDlg> window;

private:
    explicit WindowTest(std::unique_ptr<FakeDevices> form);
};

}  // namespace kestrel::test
