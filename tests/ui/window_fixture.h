// Helpers for driving the main window: boxes and a window fixture over fake devices.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "device/device_access.h"
#include "tests/support/event_log.h"
#include "tests/support/fake_form.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_pacer.h"
#include "ui/kestrel_dlg.h"

namespace kestrel::test {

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

// Fake devices that take every write (unless told to hold them) and answer each reply read from
// their script, then "ACK" once the gate is open; a closed gate holds the reading download until
// it opens or is stopped.
std::unique_ptr<testing::FakeForm> FakeDevices();

// What every test must leave once its window is gone: no pipe of links open, no download still
// running and no box up.
void ExpectNothingLeftUp(const testing::FakeLinkBackend& links);

// The window set up as the shell would, over fake devices, with every record cleared. When it
// goes, which every test passes through, it checks that nothing is left up (ExpectNothingLeftUp).
class WindowTest : public ::testing::Test {
protected:
    WindowTest() : WindowTest(FakeDevices()) {}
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
    testing::FakeForm& devices;
    DeviceAccess access;
    testing::EventLog pauses;
    testing::VirtualPacer pacer{pauses};
    std::unique_ptr<CKestrelDlg> window;

private:
    explicit WindowTest(std::unique_ptr<testing::FakeForm> form);
};

}  // namespace kestrel::test
