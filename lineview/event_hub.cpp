// Queues under their own locks; the hub's lock is held only to walk the list of clients.
#include "lineview/event_hub.h"

namespace kestrel::lineview {

std::optional<std::string> StreamClient::Next(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    m_ready.wait_for(lock, wait, [this] { return m_dropped || !m_events.empty(); });
    if (m_dropped) {
        return std::nullopt;
    }
    if (m_events.empty()) {
        return std::string();
    }
    std::string event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

bool StreamClient::Push(const std::string& event) {
    {
        std::lock_guard lock(m_mutex);
        if (m_dropped) {
            return false;
        }
        if (m_events.size() >= m_capacity) {
            m_dropped = true;
            m_events.clear();
        } else {
            m_events.push_back(event);
        }
    }
    m_ready.notify_one();
    return !Dropped();
}

void StreamClient::Drop() {
    {
        std::lock_guard lock(m_mutex);
        m_dropped = true;
        m_events.clear();
    }
    m_ready.notify_one();
}

bool StreamClient::Dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

std::shared_ptr<StreamClient> EventHub::Join(const std::string& first) {
    std::lock_guard lock(m_mutex);
    Forget();
    if (m_closed || m_clients.size() >= m_maxClients) {
        return nullptr;
    }
    auto client = std::make_shared<StreamClient>(m_queueCapacity);
    client->Push(first);
    m_clients.push_back(client);
    return client;
}

void EventHub::Broadcast(const std::string& event) {
    std::lock_guard lock(m_mutex);
    for (const auto& client : m_clients) {
        client->Push(event);
    }
    Forget();
}

void EventHub::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    for (const auto& client : m_clients) {
        client->Drop();
    }
    m_clients.clear();
}

std::size_t EventHub::Clients() const {
    std::lock_guard lock(m_mutex);
    return m_clients.size();
}

void EventHub::Forget() {
    std::erase_if(m_clients, [](const auto& client) { return client->Dropped(); });
}

}  // namespace kestrel::lineview
