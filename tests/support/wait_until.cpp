// Deadlined waits and the kernel's view of a thread.
#include "tests/support/wait_until.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

namespace kestrel::testing {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

pid_t CurrentThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

bool ThreadIsBlocked(pid_t threadId) {
    // The state is the first field after the name in parentheses, which may itself hold spaces.
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= line.size()) {
        return false;
    }
    const char state = line[nameEnd + 2];
    return state == 'S' || state == 'D';
}

}  // namespace kestrel::testing
