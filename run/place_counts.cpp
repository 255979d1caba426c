// Counted as the watch ends each unit, by the verdict its record carries.
#include "run/place_counts.h"

#include <time.h>

#include <algorithm>
#include <array>

#include "engine/messages.h"

namespace kestrel::run {

// Tallies passed and failed units by place and puts a tally into words. Count finds the place's
// entry by a linear search or appends a new one, which gives the order in which places first ended
// a unit. Of returns a copy, so later counts do not show in it.
void PlaceCounts::Count(const std::string& place, const report::DeviceVerdict& verdict,
                        std::chrono::system_clock::time_point at) {
    auto found = std::find_if(m_places.begin(), m_places.end(),
                              [&](const PlaceCount& each) { return each.place == place; });
    if (found == m_places.end()) {
        found = m_places.insert(m_places.end(), PlaceCount{place, 0, 0, std::nullopt});
    }
    if (verdict.ok) {
        ++found->passed;
    } else {
        ++found->failed;
        // Each failure replaces the one before, and a pass leaves it alone: one failure followed
        // by five passes still shows that failure.
        found->lastFailure = PlaceFailure{verdict.failure, at};
    }
}

std::optional<PlaceCount> PlaceCounts::Of(const std::string& place) const {
    const auto found = std::find_if(m_places.begin(), m_places.end(),
                                    [&](const PlaceCount& each) { return each.place == place; });
    if (found == m_places.end()) {
        return std::nullopt;
    }
    return *found;
}

std::string CountText(const PlaceCount& count, Language language) {
    std::string text = Filled(TEXT_PLACE_COUNTS.In(language),
                              {std::to_string(count.passed), std::to_string(count.failed)});
    // A place without failures gets the two counts alone.
    if (count.lastFailure) {
        text += Filled(TEXT_PLACE_LAST_FAILURE.In(language),
                       {count.lastFailure->failure, LocalClockTime(count.lastFailure->at)});
    }
    return text;
}

std::string LocalClockTime(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    std::array<char, 16> text{};
    // The time takes eight characters and a terminator, which fit in the 16. If either call fails,
    // dashes of the same width stand in for the time.
    if (::localtime_r(&seconds, &local) == nullptr ||
        std::strftime(text.data(), text.size(), "%H:%M:%S", &local) == 0) {
        return "--:--:--";
    }
    return text.data();
}

}  // namespace kestrel::run
