// Fake devices, a box watcher and the window fixture shared by the window tests.
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "ui/resource_ids.h"

namespace kestrel::test {

std::unique_ptr<testing::FakeForm> FakeDevices() {
    auto form = std::make_unique<testing::FakeForm>();
    form->links.AnswerAfterTheGate("ACK");
    return form;
}

BoxWatcher::BoxWatcher(bool closeBoxes) : m_closeBoxes(closeBoxes) {
    m_timer.setInterval(5);
    // A message box run with exec() spins its own event loop, so this timer keeps firing while the
    // test is blocked inside the call that opened the box.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
    m_timer.start();
}

QMessageBox* BoxWatcher::OpenBox() const {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

void BoxWatcher::Look() {
    QMessageBox* box = OpenBox();
    if (box == nullptr) {
        return;
    }
    // The same box is found on tick after tick while it stays up, but is recorded once. The
    // QPointer entries turn null when their box is destroyed, so a later box at the same address
    // still counts as new.
    if (std::find(m_noted.begin(), m_noted.end(), box) == m_noted.end()) {
        m_noted.emplace_back(box);
        m_seen.push_back({box->windowTitle(), box->text(), box->icon()});
    }
    if (m_closeBoxes) {
        box->button(QMessageBox::Ok)->click();
    }
}

namespace {

// A unique_ptr can't be copied out of an initializer list, so the vector is filled by a move.
std::vector<std::unique_ptr<DiscoveryForm>> OnlyForm(std::unique_ptr<DiscoveryForm> form) {
    std::vector<std::unique_ptr<DiscoveryForm>> forms;
    forms.push_back(std::move(form));
    return forms;
}

}  // namespace

// devices must be declared before access: members initialize in declaration order, and the
// reference has to be bound before form is moved from.
WindowTest::WindowTest(std::unique_ptr<testing::FakeForm> form)
    : devices(*form), access(OnlyForm(std::move(form))) {
    // The records are global and outlive each window, so a previous test's state would otherwise
    // show here.
    for (DeviceRecord& record : g_deviceRecords) {
        ClearRecord(record);
    }
    window = std::make_unique<CKestrelDlg>(access, pacer);
    window->Create();
}

void ExpectNothingLeftUp(const testing::FakeLinkBackend& links) {
    EXPECT_EQ(links.OpenPipeCount(), 0u) << "a device pipe is left open";
    for (std::size_t row = 0; row < g_deviceRecords.size(); ++row) {
        const DeviceRecord& record = g_deviceRecords[row];
        EXPECT_TRUE(record.owner == nullptr || record.DownloadEnded())
            << "the download of row " << row << " still runs";
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
            ADD_FAILURE() << "a box is left up: " << box->text().toStdString();
        }
    }
}

WindowTest::~WindowTest() {
    // A download may still be held at the gate or in the pacer, so both let go before the window
    // is destroyed. The check follows, while access still keeps the fake links alive.
    devices.links.OpenGate();
    pacer.Release();
    window.reset();
    ExpectNothingLeftUp(devices.links);
}

QString WindowTest::Text(int id) const {
    return window->GetDlgItemText(id);
}

bool WindowTest::Enabled(int id) const {
    return window->GetDlgItem(id)->isEnabled();
}

int WindowTest::Bar(int row) const {
    return qobject_cast<QProgressBar*>(window->GetDlgItem(PROGRESS_IDS[row]))->value();
}

// Mixed states, such as enabled, enabled, disabled, give nullopt, which equals neither true nor
// false, so a test expecting either one fails.
std::optional<bool> WindowTest::DownloadControlsEnabled() const {
    const bool first = Enabled(DOWNLOAD_LOCKED_IDS.front());
    for (const int id : DOWNLOAD_LOCKED_IDS) {
        if (Enabled(id) != first) {
            return std::nullopt;
        }
    }
    return first;
}

std::string WindowTest::MakeFile(const std::string& name, std::size_t size) {
    return folder.Write(name, std::string(size, '\x5a'));
}

}  // namespace kestrel::test
