// One connection's libmosquitto client, made for each attempt and let go with it, so that no
// state of a lost connection is carried into the next.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "broker/client_setup.h"
#include "engine/expected.h"

struct mosquitto;

namespace kestrel::publish {

// Called on the thread that runs the client's loop calls, inside them.
class ClientEvents {
public:
    virtual ~ClientEvents() = default;
    // The broker's CONNACK: 0 when the session is up, else its refusal code.
    virtual void OnConnack(int code) = 0;
    // The PUBACK of the message with this id.
    virtual void OnPuback(int messageId) = 0;
};

struct ClientSetup {
    std::string clientId;
    BrokerLogin login;
    bool tls = false;
    std::string willTopic;
    std::string willPayload;
};

class MosquittoClient {
public:
    // Why not when the library refuses the setup (a CA file it cannot load, no memory).
    static Expected<MosquittoClient, std::string> Make(const ClientSetup& setup,
                                                       ClientEvents& events);
    MosquittoClient(MosquittoClient&& other) noexcept;
    MosquittoClient& operator=(MosquittoClient&&) = delete;
    ~MosquittoClient();

    // Starts a connection without waiting for it (the name is looked up first); why not when it
    // cannot even start.
    std::optional<std::string> StartConnect(const std::string& host, int port, int keepAlive);
    // The socket to poll; -1 once the connection is gone.
    int Socket() const;
    bool WantsWrite() const;
    // Each does what the socket allows without waiting; why not when the connection is lost.
    std::optional<std::string> Read();
    std::optional<std::string> Write();
    std::optional<std::string> Keep();
    // QoS 1; the message id, or nullopt when it could not be queued.
    std::optional<int> Publish(const std::string& topic, std::string_view payload, bool retain);
    void Disconnect();

private:
    explicit MosquittoClient(struct mosquitto* handle) : m_handle(handle) {}
    struct mosquitto* m_handle = nullptr;
};

}  // namespace kestrel::publish
