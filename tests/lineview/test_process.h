// The real programs a line-view test runs: a mosquitto of its own on a free loopback port, and
// kestrel-lineview; each stopped, and waited for, when the test ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kestrel::testing {

// A loopback TCP port that nothing listened on a moment ago.
int FreeLoopbackPort();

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

class TestBroker {
public:
    // A mosquitto on a free loopback port, anonymous, no persistence; ready when made.
    explicit TestBroker(const TempDir& dir);
    int Port() const { return m_port; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(m_port); }
    // mosquitto_pub of one message; retained when asked; true when it was published.
    bool Publish(const std::string& topic, const std::string& payload, bool retained) const;

private:
    int m_port;
    TestProcess m_process;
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
