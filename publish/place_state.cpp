// Absent values are null rather than left out, so that a consumer reads every field alike.
#include "publish/place_state.h"

#include "kestrel_version.h"

namespace kestrel::publish {

namespace {

// A default-built json value is null, so an empty string goes out as null and not as "".
nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

}  // namespace

nlohmann::ordered_json PlaceStateJson(const std::string& station, const PlaceState& state) {
    // ordered_json keeps the keys in the order they are assigned, so moving a line below moves its
    // field in the payload.
    nlohmann::ordered_json json;
    json["station"] = station;
    json["place"] = state.place;
    json["port"] = state.port;
    json["state"] = state.state;
    json["text"] = state.text;
    json["percent"] = state.percent;
    json["unitId"] = TextOrNull(state.unitId);
    json["serial"] = TextOrNull(state.serial);
    json["updatedAt"] = state.updatedAt;
    if (state.last) {
        // Naming the key inserts it, and the reference stays good only as long as no other key is
        // added to json. The fields of last are therefore filled before anything else is.
        nlohmann::ordered_json& last = json["last"];
        last["unitId"] = state.last->unitId;
        last["ok"] = state.last->ok;
        last["failure"] = TextOrNull(state.last->failure);
        last["endedAt"] = state.last->endedAt;
    } else {
        json["last"] = nullptr;
    }
    return json;
}

nlohmann::ordered_json StatusJson(bool online, const std::string& station,
                                  const std::string& program, const std::string& since) {
    nlohmann::ordered_json json;
    json["state"] = online ? "online" : "offline";
    json["station"] = station;
    json["program"] = program;
    json["version"] = KESTREL_VERSION;
    json["since"] = since;
    return json;
}

}  // namespace kestrel::publish
