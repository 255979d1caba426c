// The live state of each place of the bench as the run changes it, handed to the line's feed: a
// place is the one its port names, whichever row its device takes.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

#include "device/discovery_form.h"
#include "engine/constants.h"
#include "publish/place_state.h"
#include "report/device_report.h"
#include "run/line_feed.h"

namespace kestrel::run {

// The front end's thread only, as the run's calls are made.
class PlaceBook {
public:
    explicit PlaceBook(LineFeed& feed) : m_feed(feed) {}

    // The unit unitId is on row's device, on place: writing from now on, its last result kept.
    void Started(int row, const DeviceEntry& device, const std::string& place,
                 const std::string& unitId);
    // The row's download as it shows now (nullopt: as it was); offered when it changed.
    void Progress(int row, const std::optional<std::string>& text,
                  const std::optional<int>& percent);
    // The row's unit ended as device's verdict says, its row showing its end state's text.
    void Ended(int row, const report::DeviceReport& device);
    // The device on place has left it: ready, with its last result kept.
    void Left(const std::string& place);

private:
    void Offer(publish::PlaceState& state);

    LineFeed& m_feed;
    std::map<std::string, publish::PlaceState> m_places;
    // The place of each row's device; empty while none.
    std::array<std::string, MAX_DEVICES> m_rowPlaces;
};

}  // namespace kestrel::run
