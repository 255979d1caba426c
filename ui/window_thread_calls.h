// Calls from download threads into the window's thread: queued, or waited for until done.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "posix/event_fd.h"

class QObject;
class QSocketNotifier;

namespace kestrel {

// Made and owned on the window's thread, which runs the calls. A download thread only takes a
// lock and writes to an eventfd: it never calls into Qt. Once shut down, no call runs any more
// and every waiting thread returns at once, so a closing window never waits for a thread that
// waits for it.
class WindowThreadCalls {
public:
    explicit WindowThreadCalls(QObject& window);
    ~WindowThreadCalls();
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
    struct Call {
        std::function<void()> work;
        // Set once the work has run; null for a posted call.
        std::shared_ptr<bool> done;
    };

    bool OnWindowThread() const;
    void Queue(Call call);
    // Window's thread: hands the queued calls to its event loop, so that a call that opens a box
    // (and a loop of its own) does not hold back the calls after it.
    void TakeQueuedCalls();
    void Run(const Call& call);

    QObject& m_window;
    EventFd m_wake;
    // Declared after the eventfd it watches, so that it goes first.
    std::unique_ptr<QSocketNotifier> m_wakeNotifier;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Call> m_queued;
    bool m_shutDown = false;
};

}  // namespace kestrel
