// Queued calls into the window's thread, with a wait that a closing window can cut short.
#include "window_thread_calls.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <memory>

namespace kestrel {

WindowThreadCalls::WindowThreadCalls(QObject& window) : m_window(window) {}

void WindowThreadCalls::RunAndWait(std::function<void()> work) {
    if (QThread::currentThread() == m_window.thread()) {
        if (!IsShutDown()) {
            work();
        }
        return;
    }
    auto call = std::make_shared<PendingCall>();
    {
        std::lock_guard lock(m_mutex);
        if (m_shutDown) {
            return;
        }
    }
    // The window's thread owns this object while it handles events, so the call may reach it.
    QMetaObject::invokeMethod(
        &m_window,
        [this, call, work = std::move(work)] {
            if (!IsShutDown()) {
                work();
            }
            {
                std::lock_guard lock(m_mutex);
                call->done = true;
            }
            m_changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this, &call] { return call->done || m_shutDown; });
}

void WindowThreadCalls::Post(std::function<void()> work) {
    if (IsShutDown()) {
        return;
    }
    QMetaObject::invokeMethod(
        &m_window,
        [this, work = std::move(work)] {
            if (!IsShutDown()) {
                work();
            }
        },
        Qt::QueuedConnection);
}

void WindowThreadCalls::Shutdown() {
    {
        std::lock_guard lock(m_mutex);
        m_shutDown = true;
    }
    m_changed.notify_all();
}

bool WindowThreadCalls::IsShutDown() const {
    std::lock_guard lock(m_mutex);
    return m_shutDown;
}

}  // namespace kestrel
