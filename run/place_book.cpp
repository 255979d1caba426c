// A place keeps its last result through every state after it, so that a view that comes late
// still sees how its last unit ended.
#include "run/place_book.h"

#include "device/port_list.h"
#include "engine/state_text.h"
#include "report/run_clock.h"

namespace kestrel::run {

// Keeps one state per place and offers it to the feed when it changes. Started ties a row to a
// place and a unit; Progress and Ended reach the place through that row, while Left goes by the
// place's name, because Ended has cleared the tie. A place goes from writing to ok or failed, and
// to ready once its device leaves. Only Ended writes the last result.
void PlaceBook::Started(int row, const DeviceEntry& device, const std::string& place,
                        const std::string& unitId) {
    publish::PlaceState& state = m_places[place];
    state.place = place;
    state.port = PortOf(device);
    state.state = publish::PLACE_WRITING;
    state.text = std::string(READY_TEXT);
    state.percent = 0;
    state.unitId = unitId;
    state.serial = device.serial;
    m_rowPlaces[static_cast<std::size_t>(row)] = place;
    Offer(state);
}

void PlaceBook::Progress(int row, const std::optional<std::string>& text,
                         const std::optional<int>& percent) {
    const auto place = m_places.find(m_rowPlaces[static_cast<std::size_t>(row)]);
    // Progress that comes after the unit's end is dropped, so it cannot overwrite the result
    // shown.
    if (place == m_places.end() || place->second.state != publish::PLACE_WRITING) {
        return;
    }
    publish::PlaceState& state = place->second;
    const std::string newText = text.value_or(state.text);
    const int newPercent = percent.value_or(state.percent);
    // Nothing is offered when both values are as before, so the caller may report as often as it
    // likes.
    if (newText == state.text && newPercent == state.percent) {
        return;
    }
    state.text = newText;
    state.percent = newPercent;
    Offer(state);
}

void PlaceBook::Ended(int row, const report::DeviceReport& device) {
    std::string& rowPlace = m_rowPlaces[static_cast<std::size_t>(row)];
    const auto place = m_places.find(rowPlace);
    // Cleared only after the lookup, since rowPlace refers to the very string searched for.
    rowPlace.clear();
    if (place == m_places.end()) {
        return;
    }
    publish::PlaceState& state = place->second;
    const bool ok = device.verdict.ok;
    state.state = ok ? publish::PLACE_OK : publish::PLACE_FAILED;
    state.text = device.endState.text;
    // A failed unit keeps the percentage it had reached: one that stopped at 40 stays at 40, while
    // a passed one shows 100 whatever was last reported.
    state.percent = ok ? 100 : state.percent;
    // The unit's id is copied into the result because Left clears the state's own.
    state.last = publish::PlaceResult{state.unitId, ok, ok ? std::string() : device.verdict.failure,
                                      device.run.endedAt};
    Offer(state);
}

void PlaceBook::Left(const std::string& place) {
    const auto found = m_places.find(place);
    if (found == m_places.end() || found->second.state == publish::PLACE_READY) {
        return;
    }
    publish::PlaceState& state = found->second;
    state.state = publish::PLACE_READY;
    state.text = std::string(READY_TEXT);
    state.percent = 0;
    state.unitId.clear();
    state.serial.clear();
    Offer(state);
}

void PlaceBook::Offer(publish::PlaceState& state) {
    state.updatedAt = report::RunClock::WallTime();
    m_feed.OfferPlace(state);
}

}  // namespace kestrel::run
