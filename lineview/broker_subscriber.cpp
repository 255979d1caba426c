// libmosquitto's threaded loop: it reconnects on its own after a lost or failed connection, with
// a growing delay, and calls back on its thread.
#include "lineview/broker_subscriber.h"

#include <mosquitto.h>

#include <cstring>

namespace kestrel::lineview {

namespace {

constexpr int KEEP_ALIVE_SECONDS = 30;
constexpr unsigned RECONNECT_FIRST_SECONDS = 1;
constexpr unsigned RECONNECT_MOST_SECONDS = 10;
constexpr int SUBSCRIBE_QOS = 1;

// The library once for the process, cleaned up at its end.
struct MosquittoLibrary {
    MosquittoLibrary() { mosquitto_lib_init(); }
    ~MosquittoLibrary() { mosquitto_lib_cleanup(); }
};

void UseLibrary() {
    static const MosquittoLibrary library;
}

std::string Why(int code) {
    return code == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : mosquitto_strerror(code);
}

}  // namespace

BrokerSubscriber::BrokerSubscriber(std::vector<std::string> topics, MessageHandler onMessage,
                                   ConnectionHandler onConnection)
    : m_topics(std::move(topics)),
      m_onMessage(std::move(onMessage)),
      m_onConnection(std::move(onConnection)) {}

Expected<std::unique_ptr<BrokerSubscriber>, std::string> BrokerSubscriber::Start(
    const BrokerUrl& broker, const BrokerLogin& login, std::vector<std::string> topics,
    MessageHandler onMessage, ConnectionHandler onConnection) {
    UseLibrary();
    std::unique_ptr<BrokerSubscriber> subscriber(
        new BrokerSubscriber(std::move(topics), std::move(onMessage), std::move(onConnection)));
    subscriber->m_name =
        (broker.tls ? "mqtts://" : "mqtt://") + broker.host + ":" + std::to_string(broker.port);
    // A clean session under an id of the library's choosing: a view keeps nothing at the broker,
    // and two views never push each other off.
    mosquitto* client = mosquitto_new(nullptr, true, subscriber.get());
    if (client == nullptr) {
        return std::string("cannot make a broker client: ") + std::strerror(errno);
    }
    subscriber->m_client = client;
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client, &BrokerSubscriber::OnConnect);
    mosquitto_disconnect_callback_set(client, &BrokerSubscriber::OnDisconnect);
    mosquitto_message_callback_set(
        client, [](mosquitto*, void* self, const mosquitto_message* message) {
            auto* subscriber = static_cast<BrokerSubscriber*>(self);
            subscriber->m_onMessage(
                message->topic, std::string_view(static_cast<const char*>(message->payload),
                                                 static_cast<std::size_t>(message->payloadlen)));
        });
    mosquitto_reconnect_delay_set(client, RECONNECT_FIRST_SECONDS, RECONNECT_MOST_SECONDS, true);
    if (login.user || login.password) {
        const int code =
            mosquitto_username_pw_set(client, login.user ? login.user->c_str() : nullptr,
                                      login.password ? login.password->c_str() : nullptr);
        if (code != MOSQ_ERR_SUCCESS) {
            return "cannot set the broker login: " + Why(code);
        }
    }
    if (broker.tls) {
        mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        const int code =
            mosquitto_tls_set(client, login.caFile ? login.caFile->c_str() : nullptr,
                              login.caFile ? nullptr : "/etc/ssl/certs", nullptr, nullptr, nullptr);
        if (code != MOSQ_ERR_SUCCESS) {
            return "cannot use TLS with the broker: " + Why(code);
        }
    }
    const int connected =
        mosquitto_connect_async(client, broker.host.c_str(), broker.port, KEEP_ALIVE_SECONDS);
    if (connected == MOSQ_ERR_INVAL) {
        return "cannot connect to " + subscriber->m_name + ": " + Why(connected);
    }
    if (connected != MOSQ_ERR_SUCCESS) {
        subscriber->m_onConnection(false, subscriber->m_name + ": " + Why(connected));
    }
    const int looping = mosquitto_loop_start(client);
    if (looping != MOSQ_ERR_SUCCESS) {
        return "cannot start the broker client's thread: " + Why(looping);
    }
    subscriber->m_looping = true;
    return subscriber;
}

BrokerSubscriber::~BrokerSubscriber() {
    if (m_client == nullptr) {
        return;
    }
    if (m_looping) {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
    }
    mosquitto_destroy(m_client);
}

void BrokerSubscriber::OnConnect(mosquitto* client, void* self, int code) {
    auto* subscriber = static_cast<BrokerSubscriber*>(self);
    if (code != 0) {
        subscriber->m_onConnection(
            false, subscriber->m_name + " refused: " + mosquitto_connack_string(code));
        return;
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
