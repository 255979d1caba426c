// The publisher's thread: one loop that polls the broker's socket and the wake-up eventfd, and
// between them publishes the outbox in order, coalesces place states and reconnects with backoff.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

#include "publish/mosquitto_client.h"
#include "publish/outbox.h"
#include "publish/place_state.h"
#include "publish/topic_names.h"

namespace kestrel::publish {

struct PublisherSetup;
struct PublisherNews;

using Clock = std::chrono::steady_clock;

// What the run handed over since the loop last looked.
struct Offers {
    std::map<std::string, PlaceState> places;
    std::optional<Clock::time_point> lingerUntil;
};

class DeliveryLoop final : public ClientEvents {
public:
    DeliveryLoop(const PublisherSetup& setup, const Topics& topics, Outbox& outbox,
                 std::uint64_t mark, int wakeFd, std::function<Offers()> takeOffers,
                 std::function<void(const PublisherNews&)> news);

    // Until a linger ends (or, at a stop without one, at once); the mark it reached.
    std::uint64_t Run(std::stop_token stop);

    void OnConnack(int code) override;
    void OnPuback(int messageId) override;

private:
    // A line published (or passed over) and not yet under the mark.
    struct Flight {
        std::uint64_t end = 0;
        std::optional<int> messageId;
        bool acked = false;
    };
    struct Place {
        PlaceState latest;
        bool waiting = false;
        std::string sentState;
        std::optional<Clock::time_point> sentAt;
    };

    void TakeOffers();
    void StartAttempt(Clock::time_point now);
    void Lost(const std::string& why, Clock::time_point now);
    void AdvanceMark();
    void FillWindow();
    void SendPlaces(Clock::time_point now);
    bool AllDelivered() const;
    void Poll(Clock::time_point wakeAt);
    void SaveMark();
    void End();
    std::string StatusPayload(bool online) const;

    const PublisherSetup& m_setup;
    const Topics& m_topics;
    Outbox& m_outbox;
    const int m_wakeFd;
    const std::function<Offers()> m_takeOffers;
    const std::function<void(const PublisherNews&)> m_news;
    const std::string m_brokerName;

    std::optional<MosquittoClient> m_client;
    bool m_up = false;
    // The session is up and its online status not yet published.
    bool m_onlineWaits = false;
    std::optional<std::string> m_refusal;
    Clock::time_point m_attemptStarted;
    Clock::time_point m_nextAttempt;
    std::chrono::milliseconds m_backoff;
    bool m_outageSaid = false;
    bool m_markFailureSaid = false;
    // The linger is over: the connection's close is no outage to tell.
    bool m_ending = false;

    std::uint64_t m_mark = 0;
    std::uint64_t m_markWritten = 0;
    std::uint64_t m_readOffset = 0;
    std::deque<Flight> m_flights;
    std::map<std::string, Place> m_places;
    std::optional<Clock::time_point> m_lingerUntil;
    std::optional<int> m_offlineId;
    bool m_offlineAcked = false;
};

}  // namespace kestrel::publish
