// Waiting in a test for what another thread or process does: every wait ends by a deadline, so a
// fault fails the test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace kestrel::testing {

// Far beyond what any wait in a healthy test takes.
inline constexpr std::chrono::milliseconds WAIT_DEADLINE = std::chrono::seconds(20);

// Whether done() held before the deadline passed; it is asked again every millisecond.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds deadline = WAIT_DEADLINE);

// The calling thread's id, for ThreadIsBlocked from another thread.
pid_t CurrentThreadId();

// Whether the thread (of this process) sleeps in a call that waits, as the kernel sees it: a
// test can wait until a call is really blocked instead of sleeping and hoping it is.
bool ThreadIsBlocked(pid_t threadId);

}  // namespace kestrel::testing
