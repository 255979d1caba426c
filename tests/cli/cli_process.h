// kestrel-cli run as a child process, its standard output and error captured.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/spawn_program.h"

namespace kestrel::testing {

struct CliOutcome {
    // The exit status, or 128 + the signal that ended it.
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Where the child's standard error goes: a pipe read here, or a misbehaving output.
enum class ErrorOutput {
    Captured,
    Closed,      // no descriptor 2 at all
    Full,        // /dev/full: every write fails with ENOSPC
    BrokenPipe,  // a pipe whose reader is gone: every write fails with EPIPE
    Stalled,     // a pipe, full from the start, that nobody reads
};

// Where the child's standard output goes: a pipe read here, or the file at a path.
struct StandardOutput {
    std::string path;
};

// The simulator program, for tests that kill it.
inline constexpr const char* DEVSIM_PROGRAM = KESTREL_DEVSIM_PATH;

// Started at construction; a child still running at destruction is killed.
class CliProcess {
public:
    explicit CliProcess(const std::vector<std::string>& args,
                        ErrorOutput errorOutput = ErrorOutput::Captured,
                        const char* program = KESTREL_CLI_PATH,
                        std::string_view locale = ENGLISH_LOCALE,
                        const StandardOutput& output = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads the output until standard error holds text; false when it ended or the time ran out
    // first.
    bool WaitForError(std::string_view text, std::chrono::seconds limit);
    void Signal(int signal);
    pid_t Pid() const { return m_pid; }
    // Standard output's pipe, shrunk to one page, is no longer read (until ReadOutputAgain):
    // its reader has stalled. Finish reads it only once the child has ended.
    void StopReadingOutput();
    void ReadOutputAgain() { m_outputStalled = false; }
    // Reads everything until the child ends, at most limit (then it is killed: a hang fails).
    CliOutcome Finish(std::chrono::seconds limit = std::chrono::seconds(60));

private:
    // Reads what is there within timeout; false once both pipes are at their end.
    bool ReadSome(std::chrono::milliseconds timeout);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    // The read end of standard error's pipe when it is Stalled: held, never read.
    int m_stalledErr = -1;
    bool m_outputStalled = false;
    CliOutcome m_outcome;
};

// Runs it to its end.
CliOutcome RunCli(const std::vector<std::string>& args);

}  // namespace kestrel::testing
