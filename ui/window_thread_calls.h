// Calls from download threads into the window's thread: queued, or waited for until done.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class QObject;

namespace kestrel {

// Owned by the window, whose thread runs the calls. Once shut down, no call runs any more and
// every waiting thread returns at once, so a window that is closing never waits for a thread that
// waits for it.
class WindowThreadCalls {
public:
    explicit WindowThreadCalls(QObject& window);
    WindowThreadCalls(const WindowThreadCalls&) = delete;
    WindowThreadCalls& operator=(const WindowThreadCalls&) = delete;

    // Any thread: runs work on the window's thread and returns when it is done (at once when the
    // caller is the window's thread, or when the window is shutting down).
    void RunAndWait(std::function<void()> work);
    // Any thread: runs work on the window's thread later, unless the window shuts down first.
    void Post(std::function<void()> work);
    // Window's thread: releases every waiting caller; nothing posted or asked for runs after it.
    void Shutdown();
    bool IsShutDown() const;

private:
    struct PendingCall {
        bool done = false;
    };

    QObject& m_window;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_shutDown = false;
};

}  // namespace kestrel
