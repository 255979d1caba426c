// The publisher: sends the outbox to the line's MQTT broker from the delivered mark on, at least
// once and in order, and the bench's live place states and status beside it. It runs on a thread
// of its own; the run hands it records and place states and never waits for the broker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "engine/expected.h"
#include "posix/event_fd.h"
#include "publish/outbox.h"
#include "publish/place_state.h"
#include "publish/publish_options.h"
#include "publish/topic_names.h"

namespace kestrel::publish {

// Records published and not yet acknowledged, at most: what the broker may have to take again
// after a lost connection.
inline constexpr std::size_t MAX_RECORDS_IN_FLIGHT = 32;
// A place's progress goes at most this often; a change of its state goes at once.
inline constexpr std::chrono::milliseconds PLACE_PROGRESS_EVERY{500};

struct PublisherSetup {
    PublishSettings settings;
    std::string station;
    // "kestrel-cli" or "kestrel", for the status topic.
    std::string program;
    // ReadPasswordFile's, when settings name a password file.
    std::optional<std::string> password;
};

// What the publisher tells the operator, once each time it becomes true.
struct PublisherNews {
    enum class Kind {
        // The broker cannot be reached or refused the bench (detail: why); records wait.
        RECORDS_KEPT,
        // After RECORDS_KEPT: the broker took the bench again (detail: the broker).
        BROKER_BACK,
        // The delivered mark could not be written (detail: why).
        MARK_NOT_WRITTEN,
    };
    Kind kind = Kind::RECORDS_KEPT;
    std::string detail;
};

// The news as the front end shows it, in the operator's language.
std::string NewsLine(const PublisherNews& news);

class Publisher {
public:
    // Called on the publisher's thread; it must not wait.
    using NewsCallback = std::function<void(const PublisherNews&)>;

    // Starts delivering the outbox from its mark at once; why not when the mark cannot be had.
    static Expected<std::unique_ptr<Publisher>, std::string> Start(PublisherSetup setup,
                                                                   Outbox outbox,
                                                                   NewsCallback news);
    // Ends at once when Linger was not called (Linger(0)).
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Any thread: the record appended whole to the outbox and on the disk, then offered to the
    // broker; why not when it could not be appended (a record error). Waits for the disk only.
    std::optional<std::string> AppendRecord(const nlohmann::ordered_json& record);
    // Any thread: the place's state as it is now; goes out as the coalescing allows. Never waits.
    void OfferPlace(PlaceState state);

    // At the end of a run: waits up to seconds for the records and place states still waiting,
    // then says offline and ends. Returns how many records wait in the outbox for the next start.
    std::size_t Linger(double seconds);

    const std::string& OutboxPath() const { return m_outbox.Path(); }

private:
    Publisher(PublisherSetup setup, Outbox outbox, std::uint64_t mark, NewsCallback news);
    void Work(std::stop_token stop);

    const PublisherSetup m_setup;
    const Topics m_topics;
    Outbox m_outbox;
    const std::uint64_t m_startMark;
    const NewsCallback m_news;
    EventFd m_wake;

    std::mutex m_mutex;
    std::map<std::string, PlaceState> m_offeredPlaces;
    std::optional<std::chrono::steady_clock::time_point> m_lingerUntil;

    // The thread's, read after it is joined.
    std::uint64_t m_endMark = 0;
    // Last, so that it is joined before the rest goes.
    std::jthread m_thread;
};

}  // namespace kestrel::publish
