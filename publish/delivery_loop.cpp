// Everything the broker's callbacks touch is this thread's own: the callbacks run inside the
// loop calls below, so nothing here needs a lock but the offers the run hands over.
#include "publish/delivery_loop.h"

#include <poll.h>

#include <algorithm>

#include "publish/publisher.h"
#include "report/json_text.h"
#include "report/run_clock.h"

namespace kestrel::publish {

namespace {

// Carries outbox lines and place states to an MQTT broker and keeps a mark, the outbox offset up
// to which each line was acknowledged or passed over. A round of Run takes offers, starts or gives
// up a connection, publishes, sleeps in Poll and saves the mark. Poll also drives the client,
// whose callbacks raise m_up and move the mark, and it hands a failed connection to Lost. Lost
// rewinds reading to the mark, so a record sent but not yet acknowledged goes out again and may
// arrive twice.
constexpr int KEEP_ALIVE_SECONDS = 10;
// A connection that has no CONNACK by then is given up and tried anew.
constexpr std::chrono::seconds CONNECT_LIMIT{10};
constexpr std::chrono::milliseconds FIRST_BACKOFF{250};
constexpr std::chrono::milliseconds MAX_BACKOFF{8000};
// libmosquitto's keep-alive check wants a call now and then even when nothing happens.
constexpr std::chrono::milliseconds KEEP_EVERY{1000};
// After a linger: for the offline status and the disconnect to go out.
constexpr std::chrono::milliseconds OFFLINE_LIMIT{500};

}  // namespace

// setup, topics and outbox are kept as references and must outlive the loop. The mark, its saved
// copy and the read offset start equal, and the first attempt is due at once.
DeliveryLoop::DeliveryLoop(const PublisherSetup& setup, const Topics& topics, Outbox& outbox,
                           std::uint64_t mark, int wakeFd, std::function<Offers()> takeOffers,
                           std::function<void(const PublisherNews&)> news)
    : m_setup(setup),
      m_topics(topics),
      m_outbox(outbox),
      m_wakeFd(wakeFd),
      m_takeOffers(std::move(takeOffers)),
      m_news(std::move(news)),
      m_brokerName(BrokerName(setup.settings.broker)),
      m_nextAttempt(Clock::now()),
      m_backoff(FIRST_BACKOFF),
      m_mark(mark),
      m_markWritten(mark),
      m_readOffset(mark) {}

std::uint64_t DeliveryLoop::Run(std::stop_token stop) {
    while (true) {
        TakeOffers();
        const Clock::time_point now = Clock::now();
        // A stop without a linger becomes a linger that ends now, so the check below leaves in
        // this same round. A linger already set is kept and still runs to its end after the stop.
        if (stop.stop_requested() && !m_lingerUntil) {
            m_lingerUntil = now;
        }
        if (m_lingerUntil && (AllDelivered() || now >= *m_lingerUntil)) {
            break;
        }
        if (!m_client && now >= m_nextAttempt) {
            StartAttempt(now);
        }
        if (m_client && !m_up && now - m_attemptStarted >= CONNECT_LIMIT) {
            Lost("no answer from " + m_brokerName, now);
        }
        if (m_up && m_onlineWaits) {
            // Stays true when the client did not accept the message, so the next round tries
            // again.
            m_onlineWaits = !m_client->Publish(m_topics.Status(), StatusPayload(true), true);
        }
        if (m_up) {
            FillWindow();
            SendPlaces(now);
        }
        Clock::time_point wakeAt = now + KEEP_EVERY;
        if (!m_client) {
            wakeAt = std::min(wakeAt, m_nextAttempt);
        }
        if (m_lingerUntil) {
            wakeAt = std::min(wakeAt, *m_lingerUntil);
        }
        // A place held back by SendPlaces needs a wake-up when its interval is over, which may
        // come sooner than KEEP_EVERY.
        for (const auto& [name, place] : m_places) {
            if (m_up && place.waiting && place.sentAt) {
                wakeAt = std::min(wakeAt, *place.sentAt + PLACE_PROGRESS_EVERY);
            }
        }
        Poll(wakeAt);
        SaveMark();
    }
    End();
    SaveMark();
    return m_mark;
}

void DeliveryLoop::TakeOffers() {
    Offers offers = m_takeOffers();
    for (auto& [name, state] : offers.places) {
        // Only the newest state of a place is kept: one offered earlier and not yet sent is
        // overwritten and never goes out.
        Place& place = m_places[name];
        place.latest = std::move(state);
        place.waiting = true;
    }
    if (offers.lingerUntil && !m_lingerUntil) {
        m_lingerUntil = offers.lingerUntil;
    }
}

void DeliveryLoop::StartAttempt(Clock::time_point now) {
    m_attemptStarted = now;
    // A refusal belongs to one attempt; left standing, it would be told as the reason for a later,
    // different failure.
    m_refusal.reset();
    ClientSetup setup;
    setup.clientId = "kestrel-" + m_setup.station;
    setup.login = {m_setup.settings.user, m_setup.password, m_setup.settings.caFile};
    setup.tls = m_setup.settings.broker.tls;
    // The broker publishes the will itself when the connection ends without a disconnect, so the
    // station does not stay shown as online.
    setup.willTopic = m_topics.Status();
    setup.willPayload = StatusPayload(false);
    auto client = MosquittoClient::Make(setup, *this);
    if (!client) {
        Lost(client.error(), now);
        return;
    }
    m_client.emplace(std::move(*client));
    const BrokerAddress& broker = m_setup.settings.broker;
    if (auto failure = m_client->StartConnect(broker.host, broker.port, KEEP_ALIVE_SECONDS)) {
        Lost(m_brokerName + " cannot be reached (" + *failure + ")", now);
    }
}

void DeliveryLoop::Lost(const std::string& why, Clock::time_point now) {
    m_client.reset();
    m_up = false;
    // What was in flight goes again, from the mark, on the next connection.
    m_flights.clear();
    // With the mark at 100 and lines up to 300 in flight, reading starts again at 100.
    m_readOffset = m_mark;
    m_offlineId.reset();
    for (auto& [name, place] : m_places) {
        place.waiting = true;
        // With no time of sending, SendPlaces has nothing to hold a place back by, so the latest
        // state of each goes out on the next connection.
        place.sentAt.reset();
    }
    // The wait is used before it is doubled: failures in a row wait 250, 500, 1000, 2000, 4000 and
    // then 8000 ms each time, until an accepted connection sets it back to 250.
    m_nextAttempt = now + m_backoff;
    m_backoff = std::min(m_backoff * 2, MAX_BACKOFF);
    // One outage is told once, however many attempts fail in it; OnConnack clears the flag. The
    // broker's own refusal, when there was one, says more than the closed connection that follows
    // it.
    if (!m_outageSaid && !m_ending) {
        m_outageSaid = true;
        m_news({PublisherNews::Kind::RECORDS_KEPT, m_refusal.value_or(why)});
    }
}

void DeliveryLoop::OnConnack(int code) {
    // A refusal is only remembered here. The client is dropped later by Lost, from Poll or at the
    // connect limit, and not inside its own callback.
    if (code != 0) {
        m_refusal = m_brokerName + " refused the bench (" + ConnackRefusal(code) + ")";
        return;
    }
    m_up = true;
    m_backoff = FIRST_BACKOFF;
    // Published from the loop, not here: libmosquitto holds its own locks around this call.
    m_onlineWaits = true;
    if (m_outageSaid) {
        m_outageSaid = false;
        m_news({PublisherNews::Kind::BROKER_BACK, m_brokerName});
    }
}

void DeliveryLoop::OnPuback(int messageId) {
    // The offline status has no flight, so its acknowledgement is matched first and ends the wait
    // in End.
    if (m_offlineId == messageId) {
        m_offlineAcked = true;
        return;
    }
    const auto flight =
        std::find_if(m_flights.begin(), m_flights.end(),
                     [messageId](const Flight& f) { return f.messageId == messageId; });
    if (flight != m_flights.end()) {
        flight->acked = true;
    }
    AdvanceMark();
}

void DeliveryLoop::AdvanceMark() {
    // Only over a run of acknowledged lines: one that waits holds the mark before it.
    while (!m_flights.empty() && m_flights.front().acked) {
        m_mark = m_flights.front().end;
        m_flights.pop_front();
    }
}

void DeliveryLoop::FillWindow() {
    while (m_flights.size() < MAX_RECORDS_IN_FLIGHT) {
        const std::vector<OutboxLine> lines =
            m_outbox.ReadLines(m_readOffset, MAX_RECORDS_IN_FLIGHT - m_flights.size());
        if (lines.empty()) {
            return;
        }
        for (const OutboxLine& line : lines) {
            // A line that is no record has nothing to be acknowledged, so it counts as
            // acknowledged from the start, yet keeps its place in the order.
            Flight flight{line.end, std::nullopt, !line.isRecord};
            if (line.isRecord) {
                flight.messageId = m_client->Publish(m_topics.Unit(), line.text, false);
                if (!flight.messageId) {
                    // m_readOffset still stands before this line, so a later round reads and
                    // publishes it again.
                    return;
                }
            }
            m_flights.push_back(flight);
            m_readOffset = line.end;
        }
        // Lines passed over are under the mark at once.
        AdvanceMark();
    }
}

void DeliveryLoop::SendPlaces(Clock::time_point now) {
    for (auto& [name, place] : m_places) {
        if (!place.waiting) {
            continue;
        }
        // A changed state goes out at once; only news within the same state waits for the
        // interval, and then the latest is sent.
        const bool progressOnly = place.sentAt && place.latest.state == place.sentState;
        if (progressOnly && now < *place.sentAt + PLACE_PROGRESS_EVERY) {
            continue;
        }
        const std::string payload = report::JsonText(PlaceStateJson(m_setup.station, place.latest));
        if (!m_client->Publish(m_topics.Place(name), payload, true)) {
            return;
        }
        place.waiting = false;
        place.sentState = place.latest.state;
        place.sentAt = now;
    }
}

bool DeliveryLoop::AllDelivered() const {
    const bool placesSent = std::none_of(m_places.begin(), m_places.end(),
                                         [](const auto& entry) { return entry.second.waiting; });
    // A place counts once the client has accepted it, a record only once it is acknowledged.
    return placesSent && m_flights.empty() && m_outbox.RecordsFrom(m_readOffset) == 0;
}

void DeliveryLoop::Poll(Clock::time_point wakeAt) {
    // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the time came. A time
    // already past is raised to 0 below, as poll takes a negative timeout for no limit.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - Clock::now());
    // poll skips a negative descriptor and reports nothing for it, so without a socket only the
    // wake-up counts.
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {-1, 0, 0}};
    if (m_client && m_client->Socket() >= 0) {
        fds[1] = {m_client->Socket(),
                  static_cast<short>(POLLIN | (m_client->WantsWrite() ? POLLOUT : 0)), 0};
    }
    ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
    if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t signals = 0;
        [[maybe_unused]] const ssize_t drained = ::read(m_wakeFd, &signals, sizeof signals);
    }
    if (!m_client) {
        return;
    }
    const Clock::time_point now = Clock::now();
    std::optional<std::string> failure;
    // Errors and hang-ups count too: the read is what turns them into a failure with a reason.
    if (fds[1].revents != 0) {
        failure = m_client->Read();
    }
    // Asked anew after the read, which may have left something to send.
    if (!failure && m_client->Socket() >= 0 && m_client->WantsWrite()) {
        failure = m_client->Write();
    }
    if (!failure) {
        failure = m_client->Keep();
    }
    if (failure || m_client->Socket() < 0) {
        Lost(
            m_brokerName + " cannot be reached (" + failure.value_or("the connection closed") + ")",
            now);
    }
}

void DeliveryLoop::SaveMark() {
    if (m_mark == m_markWritten) {
        return;
    }
    // After a failure m_markWritten stays behind, so each round tries again, but the news is given
    // once.
    if (auto failure = m_outbox.WriteMark(m_mark)) {
        if (!m_markFailureSaid) {
            m_markFailureSaid = true;
            m_news({PublisherNews::Kind::MARK_NOT_WRITTEN, *failure});
        }
        return;
    }
    m_markWritten = m_mark;
}

void DeliveryLoop::End() {
    m_ending = true;
    if (!m_up) {
        // Without a session the broker says offline by the will, once it sees the socket close.
        return;
    }
    // A clean disconnect makes the broker discard the will, so the offline status has to be
    // published before it.
    m_offlineId = m_client->Publish(m_topics.Status(), StatusPayload(false), true);
    const Clock::time_point until = Clock::now() + OFFLINE_LIMIT;
    while (m_up && m_offlineId && !m_offlineAcked && Clock::now() < until) {
        Poll(until);
    }
    if (m_client) {
        m_client->Disconnect();
        // Both waits share one deadline, 500 ms in all. Poll may drop the client through Lost,
        // hence the check of m_client in each round.
        while (m_client && m_client->Socket() >= 0 && m_client->WantsWrite() &&
               Clock::now() < until) {
            Poll(until);
        }
    }
    m_client.reset();
}

std::string DeliveryLoop::StatusPayload(bool online) const {
    return report::JsonText(
        StatusJson(online, m_setup.station, m_setup.program, report::RunClock::WallTime()));
}

}  // namespace kestrel::publish
