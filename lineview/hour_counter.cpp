// A counter per minute, reused when its minute comes round again.
#include "lineview/hour_counter.h"

namespace kestrel::lineview {

namespace {

std::int64_t MinuteOf(HourCounter::Clock::time_point time) {
    return std::chrono::floor<std::chrono::minutes>(time.time_since_epoch()).count();
}

}  // namespace

void HourCounter::Add(Clock::time_point endedAt, Clock::time_point now) {
    const std::int64_t current = MinuteOf(now);
    const std::int64_t minute = std::min(MinuteOf(endedAt), current);
    if (minute <= current - MINUTES) {
        return;
    }
    // The second remainder keeps the index in 0 to 59 even for a minute before the epoch, where %
    // alone is negative: -1 gives 59, and 125 gives 5.
    const auto index = static_cast<std::size_t>(((minute % MINUTES) + MINUTES) % MINUTES);
    if (m_minute[index] != minute) {
        m_minute[index] = minute;
        m_count[index] = 0;
    }
    ++m_count[index];
}

std::uint32_t HourCounter::LastHour(Clock::time_point now) const {
    const std::int64_t current = MinuteOf(now);
    std::uint32_t units = 0;
    for (std::size_t index = 0; index < m_minute.size(); ++index) {
        // A counter keeps its old minute until that slot is used again, so stale ones are passed
        // over here. With current at 1000, minutes 941 to 1000 count.
        if (m_count[index] != 0 && m_minute[index] > current - MINUTES &&
            m_minute[index] <= current) {
            units += m_count[index];
        }
    }
    return units;
}

}  // namespace kestrel::lineview
