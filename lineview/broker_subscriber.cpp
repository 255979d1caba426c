// A loop of our own around mosquitto_loop: libmosquitto's threaded loop does not try again when
// the first connection failed, and a line view is often started before its broker.
#include "lineview/broker_subscriber.h"

#include <mosquitto.h>

#include <algorithm>
#include <cstring>

namespace kestrel::lineview {

namespace {

constexpr int KEEP_ALIVE_SECONDS = 30;
constexpr std::chrono::seconds RECONNECT_FIRST{1};
constexpr std::chrono::seconds RECONNECT_MOST{10};
// How long one turn of the loop waits for the socket, and so how soon a stop is seen.
constexpr int LOOP_WAIT_MS = 200;
constexpr int SUBSCRIBE_QOS = 1;

}  // namespace

BrokerSubscriber::BrokerSubscriber(std::vector<std::string> topics, MessageHandler onMessage,
                                   ConnectionHandler onConnection)
    : m_topics(std::move(topics)),
      m_onMessage(std::move(onMessage)),
      m_onConnection(std::move(onConnection)) {}

Expected<std::unique_ptr<BrokerSubscriber>, std::string> BrokerSubscriber::Start(
    const BrokerAddress& broker, const BrokerLogin& login, std::vector<std::string> topics,
    MessageHandler onMessage, ConnectionHandler onConnection) {
    UseMosquittoLibrary();
    std::unique_ptr<BrokerSubscriber> subscriber(
        new BrokerSubscriber(std::move(topics), std::move(onMessage), std::move(onConnection)));
    subscriber->m_name = BrokerName(broker);
    // A clean session under an id of the library's choosing: a view keeps nothing at the broker,
    // and two views never push each other off.
    mosquitto* client = mosquitto_new(nullptr, true, subscriber.get());
    if (client == nullptr) {
        return std::string("cannot make a broker client: ") + std::strerror(errno);
    }
    subscriber->m_client = client;
    mosquitto_connect_callback_set(client, &BrokerSubscriber::OnConnect);
    mosquitto_disconnect_callback_set(client, &BrokerSubscriber::OnDisconnect);
    mosquitto_message_callback_set(
        client, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto* subscriber = static_cast<BrokerSubscriber*>(self);
            subscriber->m_onMessage(
                message->topic, std::string_view(static_cast<const char*>(message->payload),
                                                 static_cast<std::size_t>(message->payloadlen)));
        });
    if (auto refused = SetUpClient(client, login, broker.tls)) {
        return *refused;
    }
    subscriber->m_loop = std::jthread(
        [raw = subscriber.get(), broker](std::stop_token stop) { raw->Looping(stop, broker); });
    return subscriber;
}

void BrokerSubscriber::Looping(std::stop_token stop, BrokerAddress broker) {
    int code = mosquitto_connect(m_client, broker.host.c_str(), broker.port, KEEP_ALIVE_SECONDS);
    std::chrono::seconds delay = RECONNECT_FIRST;
    while (!stop.stop_requested()) {
        if (code == MOSQ_ERR_SUCCESS) {
            code = mosquitto_loop(m_client, LOOP_WAIT_MS, 1);
            continue;
        }
        if (code != MOSQ_ERR_CONN_LOST && code != MOSQ_ERR_NO_CONN) {
            m_onConnection(false, m_name + ": " + ClientFailure(code));
        }
        std::unique_lock lock(m_mutex);
        if (std::exchange(m_accepted, false)) {
            delay = RECONNECT_FIRST;
        }
        m_wake.wait_for(lock, stop, delay, [] { return false; });
        lock.unlock();
        delay = std::min(delay * 2, RECONNECT_MOST);
        if (!stop.stop_requested()) {
            code = mosquitto_reconnect(m_client);
        }
    }
    mosquitto_disconnect(m_client);
}

BrokerSubscriber::~BrokerSubscriber() {
    if (m_client == nullptr) {
        return;
    }
    if (m_loop.joinable()) {
        m_loop.request_stop();
        m_loop.join();
    }
    mosquitto_destroy(m_client);
}

void BrokerSubscriber::OnConnect(mosquitto* client, void* self, int code) {
    auto* subscriber = static_cast<BrokerSubscriber*>(self);
    if (code != 0) {
        subscriber->m_onConnection(false, subscriber->m_name + " refused: " + ConnackRefusal(code));
        return;
    }
    {
        std::lock_guard lock(subscriber->m_mutex);
        subscriber->m_accepted = true;
    }
    for (const std::string& topic : subscriber->m_topics) {
        mosquitto_subscribe(client, nullptr, topic.c_str(), SUBSCRIBE_QOS);
    }
    subscriber->m_onConnection(true, subscriber->m_name);
}

void BrokerSubscriber::OnDisconnect(mosquitto*, void* self, int code) {
    auto* subscriber = static_cast<BrokerSubscriber*>(self);
    subscriber->m_onConnection(
        false, subscriber->m_name + (code == 0 ? ": disconnected" : ": the connection was lost"));
}

}  // namespace kestrel::lineview
