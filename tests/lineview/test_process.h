// The real program a line-view test runs, kestrel-lineview, stopped and waited for when the test
// ends (the broker is tests/publish/test_broker's).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrel::testing {

class TestProcess {
public:
    // Starts program with args, its standard output and error into the file outputPath.
    TestProcess(const std::string& program, const std::vector<std::string>& args,
                const std::string& outputPath);
    // SIGTERM, then SIGKILL after a deadline.
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // Stops it and returns its exit status (-1 when killed by a signal).
    int Stop();
    // Waits for it to end by itself; its exit status (-1 when it did not end by the deadline and
    // was killed, or ended by a signal).
    int WaitForExit();
    std::string Output() const;

private:
    pid_t m_pid = -1;
    std::string m_outputPath;
};

class TestLineview {
public:
    // kestrel-lineview on a free port, following broker, its output in the file logName of dir;
    // ready (serving) when made.
    TestLineview(const TempDir& dir, const std::string& brokerUrl,
                 const std::string& logName = "lineview.log",
                 const std::vector<std::string>& moreArgs = {});
    int Port() const { return m_port; }
    TestProcess& Process() { return m_process; }

private:
    TestProcess m_process;
    int m_port = 0;
};

}  // namespace kestrel::testing
