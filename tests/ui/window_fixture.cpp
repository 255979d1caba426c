// Scripted devices, a box watcher and the window fixture shared by the window tests.
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "ui/resource_ids.h"

namespace kestrel::test {

OpenResult ScriptedLinks::Open(const std::string& /*pipePath*/, std::stop_token /*stop*/) {
    std::lock_guard lock(m_mutex);
    if (m_openFails) {
        return OpenRefusal::NotThere;
    }
    ++m_openPipes;
    return PipeHandle{m_nextHandle++};
}

bool ScriptedLinks::Write(PipeHandle /*pipe*/, std::span<const std::uint8_t> /*bytes*/,
                          std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    if (!m_holdWrites) {
        return true;
    }
    m_changed.wait(lock, stop, [] { return false; });
    return false;
}

ReadResult ScriptedLinks::Read(PipeHandle /*pipe*/, std::span<std::uint8_t> buffer,
                               std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    std::string reply = "ACK";
    if (!m_replies.empty()) {
        reply = m_replies.front();
        m_replies.pop_front();
    } else {
        ++m_blockedReads;
        const bool opened = m_changed.wait(lock, stop, [this] { return m_gateOpen; });
        --m_blockedReads;
        if (!opened) {
            return std::nullopt;
        }
    }
    const std::size_t count = std::min(buffer.size(), reply.size());
    std::copy_n(reply.begin(), count, buffer.begin());
    return count;
}

ReadResult ScriptedLinks::ReadWaiting(PipeHandle /*pipe*/, std::span<std::uint8_t> /*buffer*/,
                                      std::stop_token /*stop*/) {
    return std::size_t{0};
}

void ScriptedLinks::Close(PipeHandle /*pipe*/) {
    std::lock_guard lock(m_mutex);
    --m_openPipes;
}

void ScriptedLinks::SetOpenFails(bool fails) {
    std::lock_guard lock(m_mutex);
    m_openFails = fails;
}

void ScriptedLinks::HoldWrites() {
    std::lock_guard lock(m_mutex);
    m_holdWrites = true;
}

void ScriptedLinks::QueueReply(std::string reply) {
    std::lock_guard lock(m_mutex);
    m_replies.push_back(std::move(reply));
}

void ScriptedLinks::OpenGate() {
    {
        std::lock_guard lock(m_mutex);
        m_gateOpen = true;
    }
    m_changed.notify_all();
}

int ScriptedLinks::OpenPipes() const {
    std::lock_guard lock(m_mutex);
    return m_openPipes;
}

int ScriptedLinks::BlockedReads() const {
    std::lock_guard lock(m_mutex);
    return m_blockedReads;
}

void HoldingPacer::Pause(std::chrono::milliseconds duration, std::stop_token stop) {
    m_fast.Pause(duration, stop);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, stop, [this] {
        return !m_heldState || g_deviceRecords[0].LoadState() != *m_heldState;
    });
}

void HoldingPacer::HoldInState(std::int32_t state) {
    {
        std::lock_guard lock(m_mutex);
        m_heldState = state;
    }
    m_changed.notify_all();
}

void HoldingPacer::Release() {
    {
        std::lock_guard lock(m_mutex);
        m_heldState.reset();
    }
    m_changed.notify_all();
}

std::vector<DeviceEntry> FakeDevices::ListDevices(std::string_view /*interfaceClass*/) {
    ++findCalls;
    std::vector<DeviceEntry> entries;
    for (int device = 0; device < count; ++device) {
        entries.push_back({"fake", "/fake/dev" + std::to_string(device), "", ""});
    }
    return entries;
}

ProbeResult FakeDevices::Probe(const std::string& /*devicePath*/) {
    return {true, ""};
}

BoxWatcher::BoxWatcher(bool closeBoxes) : m_closeBoxes(closeBoxes) {
    m_timer.setInterval(5);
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
    if (std::find(m_noted.begin(), m_noted.end(), box) == m_noted.end()) {
        m_noted.emplace_back(box);
        m_seen.push_back({box->windowTitle(), box->text(), box->icon()});
    }
    if (m_closeBoxes) {
        box->button(QMessageBox::Ok)->click();
    }
}

namespace {

std::vector<std::unique_ptr<DiscoveryForm>> OnlyForm(std::unique_ptr<DiscoveryForm> form) {
    std::vector<std::unique_ptr<DiscoveryForm>> forms;
    forms.push_back(std::move(form));
    return forms;
}

}  // namespace

WindowTest::WindowTest(std::unique_ptr<FakeDevices> form)
    : devices(*form), access(OnlyForm(std::move(form))) {
    for (DeviceRecord& record : g_deviceRecords) {
        ClearRecord(record);
    }
    window = std::make_unique<CKestrelDlg>(access, pacer);
    window->Create();
}

WindowTest::~WindowTest() {
    devices.links.OpenGate();
    pacer.Release();
    window.reset();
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
