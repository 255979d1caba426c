// How the units of each place of a line have ended: a run fact that the window's tool tips and
// kestrel-cli's closing summary both show.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/language.h"
#include "report/device_verdict.h"

namespace kestrel::run {

struct PlaceFailure {
    // Why, as the unit's verdict says.
    std::string failure;
    std::chrono::system_clock::time_point at;
};

struct PlaceCount {
    std::string place;
    int passed = 0;
    int failed = 0;
    std::optional<PlaceFailure> lastFailure;
};

class PlaceCounts {
public:
    // A unit on place ended at `at` with verdict.
    void Count(const std::string& place, const report::DeviceVerdict& verdict,
               std::chrono::system_clock::time_point at);
    // nullopt for a place no unit has ended on.
    std::optional<PlaceCount> Of(const std::string& place) const;
    // In the order the places first ended a unit.
    const std::vector<PlaceCount>& All() const { return m_places; }

private:
    std::vector<PlaceCount> m_places;
};

// "12 passed, 1 failed (last: "NAK" for 'NK.bin' at 14:03:12)", in language; the time is the
// bench's local time.
std::string CountText(const PlaceCount& count, Language language);

// HH:MM:SS of the bench's local time.
std::string LocalClockTime(std::chrono::system_clock::time_point at);

}  // namespace kestrel::run
