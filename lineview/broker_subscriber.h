// The service's one connection to the line's broker (libmosquitto, on a network thread of its
// own): it subscribes at every connection and reconnects by itself, however long the broker is
// away, also when it was away from the start.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "broker/broker_address.h"
#include "broker/client_setup.h"
#include "engine/expected.h"

struct mosquitto;

namespace kestrel::lineview {

class BrokerSubscriber {
public:
    // Both are called on the library's network thread, one call at a time.
    using MessageHandler = std::function<void(std::string_view topic, std::string_view payload)>;
    // connected, and in words what happened (a refusal's reason included).
    using ConnectionHandler = std::function<void(bool connected, const std::string& text)>;

    // Starts connecting; a broker that cannot be reached yet is no error (it is said through
    // onConnection and tried again). Why not when the connection cannot even be set up.
    static Expected<std::unique_ptr<BrokerSubscriber>, std::string> Start(
        const BrokerAddress& broker, const BrokerLogin& login, std::vector<std::string> topics,
        MessageHandler onMessage, ConnectionHandler onConnection);
    // Disconnects and joins the network thread.
    ~BrokerSubscriber();
    BrokerSubscriber(const BrokerSubscriber&) = delete;
    BrokerSubscriber& operator=(const BrokerSubscriber&) = delete;

private:
    BrokerSubscriber(std::vector<std::string> topics, MessageHandler onMessage,
                     ConnectionHandler onConnection);
    static void OnConnect(mosquitto* client, void* self, int code);
    static void OnDisconnect(mosquitto* client, void* self, int code);
    void Looping(std::stop_token stop, BrokerAddress broker);

    std::vector<std::string> m_topics;
    MessageHandler m_onMessage;
    ConnectionHandler m_onConnection;
    std::string m_name;
    mosquitto* m_client = nullptr;
    // Set by a broker's acceptance: the next outage waits the shortest time again.
    bool m_accepted = false;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::jthread m_loop;
};

}  // namespace kestrel::lineview
