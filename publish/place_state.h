// What the retained topics say: the live state of one place of the bench, and whether the bench
// is online.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrel::publish {

inline constexpr const char* PLACE_READY = "ready";
inline constexpr const char* PLACE_WRITING = "writing";
inline constexpr const char* PLACE_OK = "ok";
inline constexpr const char* PLACE_FAILED = "failed";

// How the unit a place last served ended; kept while the place is ready again.
struct PlaceResult {
    std::string unitId;
    bool ok = false;
    // Why it failed, as its record says; empty when it did not.
    std::string failure;
    std::string endedAt;

    friend bool operator==(const PlaceResult&, const PlaceResult&) = default;
};

// One place as the run sees it. place is its identity (the USB port path, or the file-form
// device folder's name); port is the port as the bench shows it.
struct PlaceState {
    std::string place;
    std::string port;
    // PLACE_READY (no device, or its device left), PLACE_WRITING, PLACE_OK or PLACE_FAILED.
    std::string state;
    // The state's text as the bench shows it.
    std::string text;
    int percent = 0;
    // The unit on the place now; empty when none.
    std::string unitId;
    std::string serial;
    // UTC, as the records write times.
    std::string updatedAt;
    std::optional<PlaceResult> last;

    friend bool operator==(const PlaceState&, const PlaceState&) = default;
};

// The payload of <root>/place/<place>: {"station","place","port","state","text","percent",
// "unitId","serial","updatedAt","last":{"unitId","ok","failure","endedAt"}}, null for what is
// not there.
nlohmann::ordered_json PlaceStateJson(const std::string& station, const PlaceState& state);

// The payload of <root>/status: {"state":"online"|"offline","station","program","version",
// "since"}.
nlohmann::ordered_json StatusJson(bool online, const std::string& station,
                                  const std::string& program, const std::string& since);

}  // namespace kestrel::publish
