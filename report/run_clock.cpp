// Steady seconds and UTC stamps.
#include "report/run_clock.h"

#include <fmt/format.h>
#include <ctime>

namespace kestrel::report {

// Measures a run on the steady clock, which changes to the system time do not disturb, and stamps
// reports from the system clock.
double RunClock::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

std::string RunClock::WallTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps only the part below a second: 1714564800123 ms since the epoch leaves
    // 123.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // tm_year counts from 1900 and tm_mon from 0, so May 2024 arrives as 124 and 4.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       milliseconds);
}

}  // namespace kestrel::report
