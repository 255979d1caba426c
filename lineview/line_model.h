// What the line looks like from the broker: every bench's status and places, their counts and the
// last failures, folded from the messages as they come. Bounded by line_limits.h; not thread-safe
// (its owner holds a lock).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lineview/hour_counter.h"
#include "lineview/seen_units.h"
#include "lineview/topic_route.h"

namespace kestrel::lineview {

using Clock = std::chrono::system_clock;

struct LastResult {
    std::string unitId;
    std::optional<bool> ok;
    std::string failure;
    std::string endedAt;
};

struct PlaceView {
    std::string port;
    // ready, writing, ok or failed as the bench said it; empty while the place is known from its
    // unit records alone.
    std::string state;
    std::string text;
    std::optional<double> percent;
    std::string unitId;
    std::string serial;
    std::string updatedAt;
    std::optional<LastResult> last;
    std::uint64_t passes = 0;
    std::uint64_t failures = 0;
};

struct StatusView {
    std::string state;
    std::string program;
    std::string version;
    std::string since;
};

struct StationView {
    std::optional<StatusView> status;
    std::map<std::string, PlaceView> places;
    std::uint64_t passes = 0;
    std::uint64_t failures = 0;
    HourCounter hour;
    // Units per hour as last sent, to tell when the moving hour changed it.
    std::uint32_t sentLastHour = 0;
};

struct FailureView {
    std::string station;
    std::string place;
    std::string serial;
    std::string failure;
    std::string endedAt;
    std::string unitId;
};

// What a message changed, for the stream: a place alone, or its station's card (status, counts,
// places), and whether the list of failures changed with it.
struct LineChange {
    enum class Kind { NONE, PLACE, STATION };
    Kind kind = Kind::NONE;
    std::string station;
    std::string place;
    bool failures = false;
};

class LineModel {
public:
    LineModel();

    // One message under the root, as the route says what it is. A payload that is no JSON object
    // (or too large) changes nothing; an empty one on a retained topic clears what it held.
    LineChange Apply(const TopicRoute& route, std::string_view payload, Clock::time_point now);
    // The service's own connection to the broker.
    void SetBroker(bool connected, std::string text, Clock::time_point now);
    // The stations whose units of the last hour changed since they were last sent, marked as
    // sent.
    std::vector<std::string> Recount(Clock::time_point now);

    nlohmann::ordered_json Snapshot(Clock::time_point now) const;
    nlohmann::ordered_json StationJson(const std::string& station, Clock::time_point now) const;
    nlohmann::ordered_json PlaceJson(const std::string& station, const std::string& place) const;
    nlohmann::ordered_json FailuresJson() const;
    nlohmann::ordered_json BrokerJson() const;

    const std::map<std::string, StationView>& Stations() const { return m_stations; }
    const std::deque<FailureView>& Failures() const { return m_failures; }
    std::size_t SeenUnitIds() const { return m_seen.Size(); }

private:
    StationView* StationFor(const std::string& station);
    LineChange ApplyStatus(const std::string& station, const nlohmann::json& message);
    LineChange ApplyPlace(const std::string& station, const std::string& place,
                          const nlohmann::json& message);
    LineChange ApplyUnit(const std::string& station, const nlohmann::json& record,
                         Clock::time_point now);
    LineChange Clear(const TopicRoute& route);

    std::map<std::string, StationView> m_stations;
    std::deque<FailureView> m_failures;
    SeenUnits m_seen;
    bool m_brokerConnected = false;
    std::string m_brokerText;
    std::string m_brokerSince;
};

}  // namespace kestrel::lineview
