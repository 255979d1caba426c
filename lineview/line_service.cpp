// Every change is folded and sent under the one lock, so that a follower's snapshot and the
// events after it never miss or repeat a change.
#include "lineview/line_service.h"

#include "lineview/line_limits.h"
#include "lineview/topic_route.h"

namespace kestrel::lineview {

// A blank line ends an event in the stream. The data must stay on one line, which an indent of -1
// ensures; line breaks inside texts are escaped by dump. StreamEvent("alive", nullptr) gives
// "event: alive", then "data: null", then the blank line.
std::string StreamEvent(std::string_view kind, const nlohmann::ordered_json& data) {
    std::string event = "event: ";
    event.append(kind).append("\ndata: ");
    event.append(data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    event.append("\n\n");
    return event;
}

LineService::LineService(std::string root)
    : m_root(std::move(root)),
      m_hub(MAX_STREAM_CLIENTS, MAX_WAITING_EVENTS),
      m_recount([this](std::stop_token stop) { Recounting(stop); }) {}

LineService::~LineService() {
    // The stop request also ends the timed wait, so the join need not last out RECOUNT_EVERY. The
    // thread must be gone before the model and the hub are destroyed.
    m_recount.request_stop();
    m_recount.join();
    m_hub.Close();
}

void LineService::OnMessage(std::string_view topic, std::string_view payload) {
    const std::optional<TopicRoute> route = RouteOf(m_root, topic);
    if (!route) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // The same now folds the message and builds the event, so the hourly count sent is the one the
    // model marked as sent.
    const Clock::time_point now = Clock::now();
    const LineChange change = m_model.Apply(*route, payload, now);
    switch (change.kind) {
        case LineChange::Kind::NONE:
            return;
        case LineChange::Kind::PLACE:
            Broadcast("place", m_model.PlaceJson(change.station, change.place));
            break;
        case LineChange::Kind::STATION:
            Broadcast("station", m_model.StationJson(change.station, now));
            break;
    }
    // A failed unit thus sends two events, the station's card first and then the list.
    if (change.failures) {
        Broadcast("failures", m_model.FailuresJson());
    }
}

void LineService::OnBroker(bool connected, const std::string& text) {
    std::lock_guard lock(m_mutex);
    const nlohmann::ordered_json before = m_model.BrokerJson();
    if (before["connected"] == connected && before["text"] == text) {
        return;
    }
    m_model.SetBroker(connected, text, Clock::now());
    Broadcast("broker", m_model.BrokerJson());
}

std::string LineService::SnapshotText() {
    std::lock_guard lock(m_mutex);
    return m_model.Snapshot(Clock::now())
        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::shared_ptr<StreamClient> LineService::Follow() {
    std::lock_guard lock(m_mutex);
    // Null when the hub takes no more clients, which HttpFront answers with a 503.
    return m_hub.Join(StreamEvent("snapshot", m_model.Snapshot(Clock::now())));
}

void LineService::CloseStreams() {
    // Only the hub is touched, not the model, so m_mutex is not taken.
    m_hub.Close();
}

// Callers hold m_mutex, which keeps events in the order of the changes they describe.
void LineService::Broadcast(const std::string& kind, const nlohmann::ordered_json& data) {
    m_hub.Broadcast(StreamEvent(kind, data));
}

void LineService::Recounting(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (true) {
        // The lock is released during the wait, so messages are still taken. The predicate is
        // never true, so a spurious wakeup goes back to waiting and only the timeout or a stop
        // gets past this line.
        m_wake.wait_for(lock, stop, RECOUNT_EVERY, [] { return false; });
        if (stop.stop_requested()) {
            return;
        }
        const Clock::time_point now = Clock::now();
        for (const std::string& station : m_model.Recount(now)) {
            Broadcast("station", m_model.StationJson(station, now));
        }
    }
}

}  // namespace kestrel::lineview
