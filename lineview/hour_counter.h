// Units of one bench over the last hour, in minutes: sixty counters, whatever the pace.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace kestrel::lineview {

class HourCounter {
public:
    using Clock = std::chrono::system_clock;

    // A unit that ended at endedAt, as seen at now; one from the future counts as now, one older
    // than an hour not at all.
    void Add(Clock::time_point endedAt, Clock::time_point now);
    // Units that ended in the hour up to now.
    std::uint32_t LastHour(Clock::time_point now) const;

private:
    static constexpr int MINUTES = 60;
    std::array<std::int64_t, MINUTES> m_minute{};
    std::array<std::uint32_t, MINUTES> m_count{};
};

}  // namespace kestrel::lineview
