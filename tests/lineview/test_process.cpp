// Programs spawned with their output in a file, and stopped by their pid alone.
#include "tests/lineview/test_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "tests/support/spawn_program.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {

// Runs a program as a child with its output in a file, and ends it by signal and wait. A negative
// pid means that no child is left: WaitForExit sets it after reaping, so a later Stop or the
// destructor does not signal a pid the system may have given to another process. TestLineview
// builds on this, polling the output until the service logs the port it got.
TestProcess::TestProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& outputPath)
    : m_outputPath(outputPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // This must follow the opening of standard output, since it copies that descriptor; both
    // streams then share one file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    m_pid = SpawnProgram(program, args, actions);
    posix_spawn_file_actions_destroy(&actions);
    if (m_pid < 0) {
        throw std::runtime_error("cannot start " + program);
    }
}

TestProcess::~TestProcess() {
    Stop();
}

int TestProcess::Stop() {
    if (m_pid < 0) {
        return -1;
    }
    ::kill(m_pid, SIGTERM);
    return WaitForExit();
}

int TestProcess::WaitForExit() {
    if (m_pid < 0) {
        return -1;
    }
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, which lets the wait have a
    // deadline.
    const bool ended = WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; });
    // SIGKILL cannot be caught, so the blocking wait after it reaps the child and leaves no
    // zombie.
    if (!ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TestProcess::Output() const {
    std::ifstream file(m_outputPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TestLineview::TestLineview(const TempDir& dir, const std::string& brokerUrl,
                           const std::string& logName, const std::vector<std::string>& moreArgs)
    : m_process(
          KESTREL_LINEVIEW_PATH,
          [&] {
              // Port 0 lets the system pick a free port, so tests can run side by side.
              std::vector<std::string> args = {"--broker", brokerUrl, "--listen", "127.0.0.1:0"};
              args.insert(args.end(), moreArgs.begin(), moreArgs.end());
              return args;
          }(),
          dir.PathOf(logName)) {
    const std::regex serving(R"(serving the line's page at http://127\.0\.0\.1:([0-9]+)/)");
    const bool ready = WaitUntil([&] {
        std::smatch found;
        const std::string output = m_process.Output();
        if (!std::regex_search(output, found, serving)) {
            return false;
        }
        m_port = std::stoi(found[1]);
        return true;
    });
    // By now m_process is fully built, so its destructor still stops the child when this throws.
    if (!ready) {
        throw std::runtime_error("kestrel-lineview did not start: " + m_process.Output());
    }
}

}  // namespace kestrel::testing
