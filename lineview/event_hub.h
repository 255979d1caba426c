// The browsers following the stream: each has a bounded queue of its own, so that a slow one
// never holds up the broker's messages or the other browsers; one that falls behind is dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::lineview {

class StreamClient {
public:
    explicit StreamClient(std::size_t capacity) : m_capacity(capacity) {}

    // The next event, waiting up to wait for one; an empty text when none came in time; nullopt
    // once the client is dropped or the hub closed. Called by the client's own HTTP thread.
    std::optional<std::string> Next(std::chrono::milliseconds wait);
    // Queues event without waiting; false (and the client dropped) when its queue is full.
    bool Push(const std::string& event);
    void Drop();
    bool Dropped() const;

private:
    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_events;
    bool m_dropped = false;
};

class EventHub {
public:
    EventHub(std::size_t maxClients, std::size_t queueCapacity)
        : m_maxClients(maxClients), m_queueCapacity(queueCapacity) {}
    ~EventHub() { Close(); }
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // A new client whose first event is first; nullptr when maxClients follow already or the hub
    // is closed.
    std::shared_ptr<StreamClient> Join(const std::string& first);
    // To every client; never waits.
    void Broadcast(const std::string& event);
    // Ends every client's stream; no client joins after.
    void Close();
    std::size_t Clients() const;

private:
    void Forget();

    const std::size_t m_maxClients;
    const std::size_t m_queueCapacity;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<StreamClient>> m_clients;
    bool m_closed = false;
};

}  // namespace kestrel::lineview
