// Download threads queue their calls under a mutex and wake the window's thread through an eventfd.
#include "window_thread_calls.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <cstdint>

namespace kestrel {

WindowThreadCalls::WindowThreadCalls(QObject& window)
    : m_window(window), m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_wakeFd >= 0) {
        m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
        QObject::connect(m_wakeNotifier.get(), &QSocketNotifier::activated,
                         [this] { TakeQueuedCalls(); });
    }
}

WindowThreadCalls::~WindowThreadCalls() {
    Shutdown();
    m_wakeNotifier.reset();
    if (m_wakeFd >= 0) {
        close(m_wakeFd);
    }
}

void WindowThreadCalls::RunAndWait(std::function<void()> work) {
    if (OnWindowThread()) {
        if (!IsShutDown()) {
            work();
        }
        return;
    }
    auto done = std::make_shared<bool>(false);
    Queue({std::move(work), done});
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this, &done] { return *done || m_shutDown; });
}

void WindowThreadCalls::Post(std::function<void()> work) {
    if (OnWindowThread()) {
        QMetaObject::invokeMethod(
            &m_window, [this, call = Call{std::move(work), nullptr}] { Run(call); },
            Qt::QueuedConnection);
        return;
    }
    Queue({std::move(work), nullptr});
}

void WindowThreadCalls::Shutdown() {
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
        m_queued.clear();
    }
    m_changed.notify_all();
}

bool WindowThreadCalls::IsShutDown() const {
    std::lock_guard lock(m_mutex);
    return m_shutDown;
}

bool WindowThreadCalls::OnWindowThread() const {
    return QThread::currentThread() == m_window.thread();
}

void WindowThreadCalls::Queue(Call call) {
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown) {
            return;
        }
        m_queued.push_back(std::move(call));
    }
    if (m_wakeFd < 0) {
        // Without an eventfd the wake-up goes through Qt's own thread-safe event posting.
        QMetaObject::invokeMethod(
            &m_window, [this] { TakeQueuedCalls(); }, Qt::QueuedConnection);
        return;
    }
    const std::uint64_t one = 1;
    // A full counter still wakes the reader, so a failed write loses nothing.
    [[maybe_unused]] const auto written = write(m_wakeFd, &one, sizeof one);
}

void WindowThreadCalls::TakeQueuedCalls() {
    if (m_wakeFd >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto drained = read(m_wakeFd, &count, sizeof count);
    }
    std::deque<Call> calls;
    {
        std::lock_guard lock(m_mutex);
        calls.swap(m_queued);
    }
    for (Call& call : calls) {
        QMetaObject::invokeMethod(
            &m_window, [this, call = std::move(call)] { Run(call); }, Qt::QueuedConnection);
    }
}

void WindowThreadCalls::Run(const Call& call) {
    if (!IsShutDown()) {
        call.work();
    }
    if (call.done != nullptr) {
        {
            std::lock_guard lock(m_mutex);
            *call.done = true;
        }
        m_changed.notify_all();
    }
}

}  // namespace kestrel
