// A client per connection attempt, set up as every client of the line's broker is.
#include "publish/mosquitto_client.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kestrel::publish {

namespace {

// Wraps one libmosquitto handle and turns its result codes into optional error texts, where
// nullopt means success. Make sets everything up before connecting; StartConnect then only begins
// the connection, and the caller moves it on by polling Socket and calling Read, Write and Keep.
// The library's callbacks arrive during those calls, on the caller's thread, and reach the
// ClientEvents object through the user data pointer.
ClientEvents& EventsOf(void* userData) {
    return *static_cast<ClientEvents*>(userData);
}

std::optional<std::string> Failure(int result) {
    return result == MOSQ_ERR_SUCCESS ? std::nullopt : std::optional(ClientFailure(result));
}

}  // namespace

Expected<MosquittoClient, std::string> MosquittoClient::Make(const ClientSetup& setup,
                                                             ClientEvents& events) {
    UseMosquittoLibrary();
    // The session is not a clean one, so the broker may keep it under the client id, which must
    // not be missing. The handle keeps the address of events, which has to outlive the client.
    struct mosquitto* handle = mosquitto_new(setup.clientId.c_str(), false, &events);
    if (handle == nullptr) {
        return std::string(std::strerror(errno));
    }
    // Owned from here on, so that each early return below destroys the handle.
    MosquittoClient client(handle);
    if (auto refused = SetUpClient(handle, setup.login, setup.tls)) {
        return *refused;
    }
    // The publisher bounds what it has in flight itself.
    mosquitto_max_inflight_messages_set(handle, 0);
    mosquitto_connect_callback_set(handle, [](struct mosquitto*, void* userData, int code) {
        EventsOf(userData).OnConnack(code);
    });
    mosquitto_publish_callback_set(handle, [](struct mosquitto*, void* userData, int messageId) {
        EventsOf(userData).OnPuback(messageId);
    });
    // The will travels in the connect request, so it must be set before StartConnect.
    const int result = mosquitto_will_set(handle, setup.willTopic.c_str(),
                                          static_cast<int>(setup.willPayload.size()),
                                          setup.willPayload.data(), 1, true);
    if (result != MOSQ_ERR_SUCCESS) {
        return ClientFailure(result);
    }
    return client;
}

// The source is left with null, so its destructor does not destroy the handle a second time.
MosquittoClient::MosquittoClient(MosquittoClient&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

MosquittoClient::~MosquittoClient() {
    if (m_handle != nullptr) {
        mosquitto_destroy(m_handle);
    }
}

std::optional<std::string> MosquittoClient::StartConnect(const std::string& host, int port,
                                                         int keepAlive) {
    return Failure(mosquitto_connect_async(m_handle, host.c_str(), port, keepAlive));
}

int MosquittoClient::Socket() const {
    return mosquitto_socket(m_handle);
}

bool MosquittoClient::WantsWrite() const {
    return mosquitto_want_write(m_handle);
}

std::optional<std::string> MosquittoClient::Read() {
    return Failure(mosquitto_loop_read(m_handle, 1));
}

std::optional<std::string> MosquittoClient::Write() {
    return Failure(mosquitto_loop_write(m_handle, 1));
}

std::optional<std::string> MosquittoClient::Keep() {
    return Failure(mosquitto_loop_misc(m_handle));
}

// Sent at QoS 1. An id means only that the library took the message; the broker's acknowledgement
// comes later, with the same id, through OnPuback.
std::optional<int> MosquittoClient::Publish(const std::string& topic, std::string_view payload,
                                            bool retain) {
    int messageId = 0;
    const int result =
        mosquitto_publish(m_handle, &messageId, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, retain);
    return result == MOSQ_ERR_SUCCESS ? std::optional(messageId) : std::nullopt;
}

void MosquittoClient::Disconnect() {
    mosquitto_disconnect(m_handle);
}

}  // namespace kestrel::publish
