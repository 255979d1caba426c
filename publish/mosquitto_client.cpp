// The library is set up once for the process, before its first client: its init is not
// thread-safe, and OpenSSL's own setup rides on it.
#include "publish/mosquitto_client.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace kestrel::publish {

namespace {

// Where Debian keeps the system's CA certificates, hashed for OpenSSL.
constexpr const char* SYSTEM_CA_FOLDER = "/etc/ssl/certs";

void SetUpLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

ClientEvents& EventsOf(void* userData) {
    return *static_cast<ClientEvents*>(userData);
}

std::optional<std::string> Failure(int result) {
    return result == MOSQ_ERR_SUCCESS ? std::nullopt : std::optional(ClientFailure(result));
}

}  // namespace

std::string ClientFailure(int result) {
    if (result == MOSQ_ERR_ERRNO) {
        return std::strerror(errno);
    }
    if (result == MOSQ_ERR_TLS) {
        return "the TLS handshake failed (the broker's certificate or host name was not "
               "accepted)";
    }
    return mosquitto_strerror(result);
}

std::string ConnackRefusal(int code) {
    return mosquitto_connack_string(code);
}

Expected<MosquittoClient, std::string> MosquittoClient::Make(const ClientSetup& setup,
                                                             ClientEvents& events) {
    SetUpLibrary();
    struct mosquitto* handle = mosquitto_new(setup.clientId.c_str(), false, &events);
    if (handle == nullptr) {
        return std::string(std::strerror(errno));
    }
    MosquittoClient client(handle);
    mosquitto_int_option(handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // The publisher bounds what it has in flight itself.
    mosquitto_max_inflight_messages_set(handle, 0);
    mosquitto_connect_callback_set(handle, [](struct mosquitto*, void* userData, int code) {
        EventsOf(userData).OnConnack(code);
    });
    mosquitto_publish_callback_set(handle, [](struct mosquitto*, void* userData, int messageId) {
        EventsOf(userData).OnPuback(messageId);
    });
    if (setup.user) {
        const int result = mosquitto_username_pw_set(
            handle, setup.user->c_str(), setup.password ? setup.password->c_str() : nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            return ClientFailure(result);
        }
    }
    if (setup.tls) {
        const int result = mosquitto_tls_set(handle, setup.caFile ? setup.caFile->c_str() : nullptr,
                                             SYSTEM_CA_FOLDER, nullptr, nullptr, nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            return "the TLS setup was refused (" + ClientFailure(result) + ")";
        }
        mosquitto_tls_opts_set(handle, 1, nullptr, nullptr);
        mosquitto_tls_insecure_set(handle, false);
    }
    const int result = mosquitto_will_set(handle, setup.willTopic.c_str(),
                                          static_cast<int>(setup.willPayload.size()),
                                          setup.willPayload.data(), 1, true);
    if (result != MOSQ_ERR_SUCCESS) {
        return ClientFailure(result);
    }
    return client;
}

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
