// Times of a run: seconds since its start on the steady clock, and wall-clock stamps for reports.
#pragma once

#include <chrono>
#include <string>

namespace kestrel::report {

class RunClock {
public:
    RunClock() : m_start(std::chrono::steady_clock::now()) {}
    double Seconds() const;
    // Now, as UTC in ISO 8601 with milliseconds ("2024-05-01T12:00:00.123Z").
    static std::string WallTime();

private:
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace kestrel::report
