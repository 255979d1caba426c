// Each message read into the few fields the page shows, each text cut to its limit, so that what
// the view keeps does not grow with what the broker carries.
#include "lineview/line_model.h"

#include <algorithm>

#include "lineview/line_limits.h"
#include "lineview/utc_time.h"

namespace kestrel::lineview {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// At most limit bytes, cut before a UTF-8 character that would not fit whole.
std::string Cut(std::string text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // text[end] is the first byte to go. While it is a continuation byte (10xxxxxx) the cut would
    // split a character, so the end moves back to that character's lead byte. With a limit of 200
    // and a three-byte character at bytes 199 to 201, the end moves to 199 and the whole character
    // goes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

// A missing key and a value of another type both read as an empty text. The type is checked first
// because get would throw on a mismatch.
std::string TextOf(const Json& object, const char* key, std::size_t limit = MAX_NAME_BYTES) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return {};
    }
    return Cut(found->get<std::string>(), limit);
}

// Nullopt keeps "not said" apart from false: ApplyUnit turns such a record away, and a place's
// last result shows it as null.
std::optional<bool> BoolOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) {
        return std::nullopt;
    }
    return found->get<bool>();
}

// Inside the model an empty text means that nothing was given; the page gets null for it.
OrderedJson TextOrNull(const std::string& text) {
    return text.empty() ? OrderedJson(nullptr) : OrderedJson(text);
}

// The failure of a record or a place's last result: a text, or the code and text of an object.
std::string FailureOf(const Json& object) {
    const auto found = object.find("failure");
    if (found == object.end() || found->is_null()) {
        return {};
    }
    if (found->is_string()) {
        return Cut(found->get<std::string>(), MAX_TEXT_BYTES);
    }
    if (found->is_object()) {
        // The text is preferred; the code stands in only when there is no text.
        std::string text = TextOf(*found, "text", MAX_TEXT_BYTES);
        return text.empty() ? TextOf(*found, "code", MAX_TEXT_BYTES) : text;
    }
    // Another kind of value is kept as its JSON text, so 42 becomes "42". With replace, dump
    // substitutes invalid UTF-8 instead of throwing.
    return Cut(found->dump(-1, ' ', false, Json::error_handler_t::replace), MAX_TEXT_BYTES);
}

std::optional<double> PercentOf(const Json& object) {
    const auto found = object.find("percent");
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    // A number out of range is pulled to the nearer end: 130 becomes 100 and -5 becomes 0.
    return std::clamp(found->get<double>(), 0.0, 100.0);
}

// The place a unit record was written on: its name, else its port.
std::string PlaceOfRecord(const Json& record) {
    std::string place = TextOf(record, "place");
    return place.empty() ? TextOf(record, "port") : place;
}

}  // namespace

LineModel::LineModel() : m_seen(SEEN_UNIT_IDS) {}

LineChange LineModel::Apply(const TopicRoute& route, std::string_view payload,
                            Clock::time_point now) {
    // An empty payload is no JSON and would be turned away by the parse below, so it has to be
    // handled first.
    if (payload.empty()) {
        return Clear(route);
    }
    // Checked ahead of the parse, so that an oversized message costs neither the time nor the
    // memory of parsing it.
    if (payload.size() > MAX_PAYLOAD_BYTES) {
        return {};
    }
    // With exceptions off, broken JSON gives a discarded value, which is no object either, so it
    // leaves by the same return as an array or a bare number.
    const Json message = Json::parse(payload, nullptr, false);
    if (!message.is_object()) {
        return {};
    }
    // The name inside the message wins; the topic's name fills in when the message has none.
    std::string station = TextOf(message, "station");
    if (station.empty()) {
        station = Cut(route.station, MAX_NAME_BYTES);
    }
    if (station.empty()) {
        return {};
    }
    switch (route.kind) {
        case TopicKind::STATUS:
            return ApplyStatus(station, message);
        case TopicKind::PLACE: {
            std::string place = TextOf(message, "place");
            return ApplyPlace(station, place.empty() ? Cut(route.place, MAX_NAME_BYTES) : place,
                              message);
        }
        case TopicKind::UNIT:
            return ApplyUnit(station, message, now);
    }
    return {};
}

// The pointer stays good while other stations are added, since a std::map does not move its
// elements. Once MAX_STATIONS are known a new name gets nullptr, while the known stations go on
// being updated.
StationView* LineModel::StationFor(const std::string& station) {
    const auto found = m_stations.find(station);
    if (found != m_stations.end()) {
        return &found->second;
    }
    if (m_stations.size() >= MAX_STATIONS) {
        return nullptr;
    }
    return &m_stations[station];
}

LineChange LineModel::ApplyStatus(const std::string& station, const Json& message) {
    StationView* view = StationFor(station);
    if (view == nullptr) {
        return {};
    }
    // The status is replaced whole, so a field this message lacks becomes empty rather than
    // keeping its earlier value.
    view->status = StatusView{TextOf(message, "state"), TextOf(message, "program"),
                              TextOf(message, "version"), TextOf(message, "since")};
    return {LineChange::Kind::STATION, station, {}, false};
}

LineChange LineModel::ApplyPlace(const std::string& station, const std::string& place,
                                 const Json& message) {
    if (place.empty()) {
        return {};
    }
    StationView* view = StationFor(station);
    if (view == nullptr) {
        return {};
    }
    auto found = view->places.find(place);
    if (found == view->places.end()) {
        // The limit stops new places only; one already in the map is found above and still
        // updated.
        if (view->places.size() >= MAX_PLACES_PER_STATION) {
            return {};
        }
        found = view->places.emplace(place, PlaceView{}).first;
    }
    PlaceView& tile = found->second;
    // Every field a place message carries is written anew, with an absent one left empty. The
    // passes and failures are not touched: they are counted from unit records in ApplyUnit.
    tile.port = TextOf(message, "port");
    tile.state = TextOf(message, "state");
    tile.text = TextOf(message, "text", MAX_TEXT_BYTES);
    tile.percent = PercentOf(message);
    tile.unitId = TextOf(message, "unitId");
    tile.serial = TextOf(message, "serial");
    tile.updatedAt = TextOf(message, "updatedAt");
    // Reset first, so that a message without a last result removes the one shown before.
    tile.last.reset();
    const auto last = message.find("last");
    if (last != message.end() && last->is_object()) {
        tile.last = LastResult{TextOf(*last, "unitId"), BoolOf(*last, "ok"), FailureOf(*last),
                               TextOf(*last, "endedAt")};
    }
    return {LineChange::Kind::PLACE, station, place, false};
}

LineChange LineModel::ApplyUnit(const std::string& station, const Json& record,
                                Clock::time_point now) {
    // A record that does not say how the unit ended can be counted neither as a pass nor as a
    // failure.
    const std::optional<bool> ok = BoolOf(record, "ok");
    if (!ok) {
        return {};
    }
    StationView* view = StationFor(station);
    if (view == nullptr) {
        return {};
    }
    const std::string unitId = TextOf(record, "unitId");
    // Asked only after the checks above, so a record turned away there never reaches the memory of
    // seen ids. A record without an id cannot be recognised as a repeat and is counted each time
    // it comes.
    if (!unitId.empty() && !m_seen.FirstTime(unitId)) {
        return {};
    }
    const std::string endedAt = TextOf(record, "endedAt");
    // A missing or unreadable end time counts the unit as ended now, so that it is not lost from
    // the hour.
    view->hour.Add(ParseUtcTime(endedAt).value_or(now), now);
    // The station event for this change is built with the same now and carries this same number,
    // so Recount does not report it a second time.
    view->sentLastHour = view->hour.LastHour(now);
    (*ok ? view->passes : view->failures) += 1;
    const std::string place = PlaceOfRecord(record);
    if (!place.empty()) {
        auto found = view->places.find(place);
        // At the limit a new place is not added, but the unit has already been counted for its
        // station. The station's totals can therefore be higher than the sum over its places.
        if (found == view->places.end() && view->places.size() < MAX_PLACES_PER_STATION) {
            found = view->places.emplace(place, PlaceView{}).first;
        }
        if (found != view->places.end()) {
            (*ok ? found->second.passes : found->second.failures) += 1;
        }
    }
    if (!*ok) {
        // The newest failure is at the front. One is added per call, so removing one from the back
        // is enough to return from 51 to 50.
        m_failures.push_front(FailureView{station, place, TextOf(record, "serial"),
                                          FailureOf(record), endedAt, unitId});
        if (m_failures.size() > LAST_FAILURES) {
            m_failures.pop_back();
        }
    }
    // The whole station is reported even when a place is named, because the counts on its card
    // changed too.
    return {LineChange::Kind::STATION, station, {}, !*ok};
}

LineChange LineModel::Clear(const TopicRoute& route) {
    const auto found = m_stations.find(route.station);
    // A unit record is an event already counted, so an empty message on its topic takes nothing
    // back.
    if (found == m_stations.end() || route.kind == TopicKind::UNIT) {
        return {};
    }
    StationView& view = found->second;
    if (route.kind == TopicKind::STATUS) {
        view.status.reset();
        return {LineChange::Kind::STATION, route.station, {}, false};
    }
    const auto place = view.places.find(route.place);
    if (place == view.places.end()) {
        return {};
    }
    // A place goes entirely only when no unit was counted on it. One with 3 passes and 1 failure
    // stays with those counts, and its other fields return to their defaults.
    if (place->second.passes == 0 && place->second.failures == 0) {
        view.places.erase(place);
    } else {
        PlaceView counted;
        counted.passes = place->second.passes;
        counted.failures = place->second.failures;
        place->second = std::move(counted);
    }
    // Reported as the station, since the place may be gone by now and PlaceJson would throw on
    // looking it up.
    return {LineChange::Kind::STATION, route.station, {}, false};
}

void LineModel::SetBroker(bool connected, std::string text, Clock::time_point now) {
    m_brokerConnected = connected;
    m_brokerText = Cut(std::move(text), MAX_TEXT_BYTES);
    m_brokerSince = UtcTimeText(now);
}

// Marking happens here, so the caller has to send every station returned. If 12 was sent and a
// minute holding 2 units leaves the hour, the station is returned once with 10, then not again
// until the number moves.
std::vector<std::string> LineModel::Recount(Clock::time_point now) {
    std::vector<std::string> changed;
    for (auto& [name, view] : m_stations) {
        const std::uint32_t units = view.hour.LastHour(now);
        if (units != view.sentLastHour) {
            view.sentLastHour = units;
            changed.push_back(name);
        }
    }
    return changed;
}

OrderedJson LineModel::PlaceJson(const std::string& station, const std::string& place) const {
    // at throws std::out_of_range for an unknown name, so callers pass names taken from the maps
    // or from a change just applied.
    const PlaceView& tile = m_stations.at(station).places.at(place);
    OrderedJson last = nullptr;
    if (tile.last) {
        last = {{"unitId", TextOrNull(tile.last->unitId)},
                {"ok", tile.last->ok ? OrderedJson(*tile.last->ok) : OrderedJson(nullptr)},
                {"failure", TextOrNull(tile.last->failure)},
                {"endedAt", TextOrNull(tile.last->endedAt)}};
    }
    return {{"station", station},
            {"place", place},
            {"port", TextOrNull(tile.port)},
            {"state", TextOrNull(tile.state)},
            {"text", TextOrNull(tile.text)},
            {"percent", tile.percent ? OrderedJson(*tile.percent) : OrderedJson(nullptr)},
            {"unitId", TextOrNull(tile.unitId)},
            {"serial", TextOrNull(tile.serial)},
            {"updatedAt", TextOrNull(tile.updatedAt)},
            {"last", std::move(last)},
            {"passes", tile.passes},
            {"failures", tile.failures}};
}

OrderedJson LineModel::StationJson(const std::string& station, Clock::time_point now) const {
    const StationView& view = m_stations.at(station);
    OrderedJson status = nullptr;
    if (view.status) {
        status = {{"state", TextOrNull(view.status->state)},
                  {"program", TextOrNull(view.status->program)},
                  {"version", TextOrNull(view.status->version)},
                  {"since", TextOrNull(view.status->since)}};
    }
    OrderedJson places = OrderedJson::array();
    for (const auto& [name, tile] : view.places) {
        places.push_back(PlaceJson(station, name));
    }
    // These totals only grow while the model lives, unlike the moving hour. The yield is a
    // fraction of them: 45 passes and 5 failures give 0.9, and no units give null instead of a
    // division by zero.
    const std::uint64_t units = view.passes + view.failures;
    return {{"station", station},
            {"status", std::move(status)},
            {"unitsLastHour", view.hour.LastHour(now)},
            {"passes", view.passes},
            {"failures", view.failures},
            {"yield", units == 0 ? OrderedJson(nullptr)
                                 : OrderedJson(static_cast<double>(view.passes) /
                                               static_cast<double>(units))},
            {"places", std::move(places)}};
}

OrderedJson LineModel::FailuresJson() const {
    OrderedJson failures = OrderedJson::array();
    for (const FailureView& failure : m_failures) {
        failures.push_back({{"station", failure.station},
                            {"place", TextOrNull(failure.place)},
                            {"serial", TextOrNull(failure.serial)},
                            {"failure", TextOrNull(failure.failure)},
                            {"endedAt", TextOrNull(failure.endedAt)},
                            {"unitId", TextOrNull(failure.unitId)}});
    }
    return failures;
}

OrderedJson LineModel::BrokerJson() const {
    return {{"connected", m_brokerConnected},
            {"text", TextOrNull(m_brokerText)},
            {"since", TextOrNull(m_brokerSince)}};
}

// One now serves the clock shown and every station's hour, so all the counts refer to the same
// moment.
OrderedJson LineModel::Snapshot(Clock::time_point now) const {
    OrderedJson stations = OrderedJson::array();
    for (const auto& [name, view] : m_stations) {
        stations.push_back(StationJson(name, now));
    }
    return {{"now", UtcTimeText(now)},
            {"broker", BrokerJson()},
            {"stations", std::move(stations)},
            {"failures", FailuresJson()}};
}

}  // namespace kestrel::lineview
