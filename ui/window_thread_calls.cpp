// Download threads queue their calls under a mutex and wake the window's thread through an eventfd.
#include "window_thread_calls.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>

namespace kestrel {

WindowThreadCalls::WindowThreadCalls(QObject& window) : m_window(window) {
    if (!m_wake.IsOpen()) {
        // Nothing could wake the window: calls are refused as after a shutdown, so that no
        // download thread waits for a call that never runs.
        Shutdown();
        return;
    }
    m_wakeNotifier = std::make_unique<QSocketNotifier>(m_wake.Get(), QSocketNotifier::Read);
    QObject::connect(m_wakeNotifier.get(), &QSocketNotifier::activated,
                     [this] { TakeQueuedCalls(); });
}

WindowThreadCalls::~WindowThreadCalls() {
    Shutdown();
}

void WindowThreadCalls::RunAndWait(std::function<void()> work) {
    // Waiting here would deadlock, since only this thread runs the queue, so the work runs
    // directly.
    if (OnWindowThread()) {
        if (!IsShutDown()) {
            work();
        }
        return;
    }
    // Shared with the queued call, because a caller released by Shutdown can return before Run
    // writes the flag.
    auto done = std::make_shared<bool>(false);
    Queue({std::move(work), done});
    std::unique_lock lock(m_mutex);
    // The predicate also covers work finished before the wait begins and a call that Queue dropped
    // after a shutdown.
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
        // Testing the flag and adding the call under one lock keeps a call from entering the queue
        // after Shutdown has emptied it.
        std::lock_guard lock(m_mutex);
        if (m_shutDown) {
            return;
        }
        m_queued.push_back(std::move(call));
    }
    m_wake.Signal();
}

void WindowThreadCalls::TakeQueuedCalls() {
    // Drained before the swap: a call queued in between signals again and costs at most an empty
    // pass, while the reverse order could erase its wake-up and leave it queued.
    m_wake.Drain();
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
    // Calls already handed to the event loop outlive Shutdown's clearing of the queue, so each is
    // checked again here.
    if (!IsShutDown()) {
        call.work();
    }
    if (call.done != nullptr) {
        {
            // Taken only after the work, which may itself call Post or Shutdown.
            std::lock_guard lock(m_mutex);
            *call.done = true;
        }
        m_changed.notify_all();
    }
}

}  // namespace kestrel
