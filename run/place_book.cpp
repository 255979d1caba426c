// A place keeps its last result through every state after it, so that a view that comes late
// still sees how its last unit ended.
#include "run/place_book.h"

#include "engine/state_text.h"
#include "report/run_clock.h"
#include "run/port_rows.h"

namespace kestrel::run {

void PlaceBook::Started(int row, const DeviceEntry& device, const std::string& unitId) {
    const DevicePlace where = PlaceOf(device);
    publish::PlaceState& state = m_places[where.place];
    state.place = where.place;
    state.port = where.port;
    state.state = publish::PLACE_WRITING;
    state.text = std::string(READY_TEXT);
    state.percent = 0;
    state.unitId = unitId;
    state.serial = device.serial;
    m_rowPlaces[static_cast<std::size_t>(row)] = where.place;
    Offer(state);
}

void PlaceBook::Progress(int row, const std::optional<std::string>& text,
                         const std::optional<int>& percent) {
    const auto place = m_places.find(m_rowPlaces[static_cast<std::size_t>(row)]);
    if (place == m_places.end() || place->second.state != publish::PLACE_WRITING) {
        return;
    }
    publish::PlaceState& state = place->second;
    const std::string newText = text.value_or(state.text);
    const int newPercent = percent.value_or(state.percent);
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
    rowPlace.clear();
    if (place == m_places.end()) {
        return;
    }
    publish::PlaceState& state = place->second;
    const bool ok = device.verdict.ok;
    state.state = ok ? publish::PLACE_OK : publish::PLACE_FAILED;
    state.text = device.endState.text;
    state.percent = ok ? 100 : state.percent;
    state.last = publish::PlaceResult{state.unitId, ok, ok ? std::string() : device.verdict.failure,
                                      device.run.endedAt};
    Offer(state);
}

void PlaceBook::Left(const DeviceEntry& device) {
    const auto place = m_places.find(PlaceOf(device).place);
    if (place == m_places.end() || place->second.state == publish::PLACE_READY) {
        return;
    }
    publish::PlaceState& state = place->second;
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
