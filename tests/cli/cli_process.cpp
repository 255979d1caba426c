// posix_spawn with two pipes, read through poll so that neither pipe can fill up and stall it.
#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/support/spawn_program.h"

namespace kestrel::testing {

namespace {

// One page: what a stalled reader's pipe holds before a write would wait.
constexpr int SMALL_PIPE = 4096;

// The pipe holds all it can, so that its writer's next line finds no room.
void FillPipe(int readEnd, int writeEnd) {
    fcntl(readEnd, F_SETPIPE_SZ, SMALL_PIPE);
    // Non-blocking, so that the loop ends with a failed write once the pipe is full instead of
    // waiting forever.
    fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
    const std::string filler(SMALL_PIPE, '.');
    while (write(writeEnd, filler.data(), filler.size()) > 0) {
    }
    // The flag belongs to the open pipe end, which the child shares through dup2. Left set, the
    // child's write would fail at once rather than stall.
    fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) & ~O_NONBLOCK);
}

void Spawn(const std::vector<std::string>& args, ErrorOutput errorOutput, const char* program,
           std::string_view locale, const StandardOutput& output, pid_t& pid, int& out, int& err,
           int& stalledErr) {
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the original descriptors out of the child, which gets just the dup2
    // copies. A read end inherited by the child would keep a pipe from ever counting as broken.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make pipes");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output.path.empty()) {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    switch (errorOutput) {
        // Filled before the start, so that even the child's first line finds no room.
        case ErrorOutput::Stalled:
            FillPipe(errPipe[0], errPipe[1]);
            [[fallthrough]];
        case ErrorOutput::Captured:
        case ErrorOutput::BrokenPipe:
            posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
            break;
        case ErrorOutput::Closed:
            posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
            break;
        // Opening /dev/full succeeds, but each write to it fails with ENOSPC.
        case ErrorOutput::Full:
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/full", O_WRONLY, 0);
            break;
    }
    // With its read end closed before the start, the pipe has no reader when the child first
    // writes. The -1 tells ReadSome to skip it.
    if (errorOutput == ErrorOutput::BrokenPipe) {
        close(errPipe[0]);
        errPipe[0] = -1;
    }
    // The read end stays open but is handed over separately, so err becomes -1 and nobody drains
    // it. Closing it would break the pipe instead of stalling it.
    if (errorOutput == ErrorOutput::Stalled) {
        stalledErr = std::exchange(errPipe[0], -1);
    }
    pid = SpawnProgram(program, args, actions, locale);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or reads would never see end of file and Finish would
    // not return.
    close(outPipe[1]);
    close(errPipe[1]);
    if (!output.path.empty()) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    out = outPipe[0];
    err = errPipe[0];
    if (pid < 0) {
        throw std::runtime_error(std::string("cannot start ") + program);
    }
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, ErrorOutput errorOutput,
                       const char* program, std::string_view locale, const StandardOutput& output) {
    Spawn(args, errorOutput, program, locale, output, m_pid, m_out, m_err, m_stalledErr);
}

CliProcess::~CliProcess() {
    // Finish sets m_pid to -1 once the child is reaped, so a process that later gets the same id
    // is not killed here.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    for (const int fd : {m_out, m_err, m_stalledErr}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// Searches everything captured so far, so text that came before the call counts. ReadSome also
// drains standard output meanwhile, unless that is stalled, which keeps the child from blocking on
// it.
bool CliProcess::WaitForError(std::string_view text, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_outcome.err.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline ||
            !ReadSome(std::chrono::milliseconds(50))) {
            // Checked once more, because the last read may have brought the text just as the pipes
            // closed or time ran out.
            return m_outcome.err.find(text) != std::string::npos;
        }
    }
    return true;
}

void CliProcess::Signal(int signal) {
    kill(m_pid, signal);
}

// The descriptor stays open with a one-page pipe; ReadSome skips it until Finish sees the child
// end.
void CliProcess::StopReadingOutput() {
    fcntl(m_out, F_SETPIPE_SZ, SMALL_PIPE);
    m_outputStalled = true;
}

// Returns only when the child is reaped and both pipes are at their end, since output can remain
// in a pipe after the exit. Past the limit the child is killed and the loop goes on to reap it.
CliOutcome CliProcess::Finish(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool ended = false;
    for (;;) {
        const bool open = ReadSome(std::chrono::milliseconds(50));
        if (!ended && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            ended = true;
            // What the stalled pipe still holds is read now.
            m_outputStalled = false;
        }
        if (ended && !open) {
            break;
        }
        if (!open) {
            // Nothing to read: look for the end again in a moment.
            poll(nullptr, 0, 50);
        }
        if (!ended && std::chrono::steady_clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
        }
    }
    m_pid = -1;
    // Death by a signal is reported as shells do: SIGKILL, 9, gives 137.
    m_outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_outcome;
}

// The result tells whether a pipe is still open, not whether anything was read; a timeout with
// open pipes returns true.
bool CliProcess::ReadSome(std::chrono::milliseconds timeout) {
    std::array<pollfd, 2> fds{{{m_out, POLLIN, 0}, {m_err, POLLIN, 0}}};
    if (m_out < 0 && m_err < 0) {
        return false;
    }
    if (m_outputStalled) {
        // poll ignores a negative descriptor and reports no events for it, while m_out itself
        // stays open.
        fds[0].fd = -1;
    }
    poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    std::array<std::string*, 2> sinks = {&m_outcome.out, &m_outcome.err};
    std::array<int*, 2> owners = {&m_out, &m_err};
    for (std::size_t i = 0; i < fds.size(); ++i) {
        // A hang-up without data also sets revents, so the read below gets 0 and the pipe is
        // closed.
        if (*owners[i] < 0 || fds[i].revents == 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t count = read(*owners[i], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(count));
        } else {
            // End of file and read errors both end the pipe; -1 keeps later calls and the
            // destructor from using the descriptor again.
            close(*owners[i]);
            *owners[i] = -1;
        }
    }
    return m_out >= 0 || m_err >= 0;
}

CliOutcome RunCli(const std::vector<std::string>& args) {
    return CliProcess(args).Finish();
}

}  // namespace kestrel::testing
