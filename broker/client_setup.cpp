// The one place that turns libmosquitto's result codes into words for the benches and the view.
#include "broker/client_setup.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace kestrel {

namespace {

// Where Debian keeps the system's CA certificates, hashed for OpenSSL.
constexpr const char* SYSTEM_CA_FOLDER = "/etc/ssl/certs";
constexpr int VERIFY_PEER = 1;

}  // namespace

void UseMosquittoLibrary() {
    // Threads that arrive during the first call wait in call_once until the init has ended; later
    // calls do nothing.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// Works in order and stops at the first refusal from the login or the CA setup, so after a failure
// the client may be partly set up.
std::optional<std::string> SetUpClient(struct mosquitto* client, const BrokerLogin& login,
                                       bool tls) {
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // The password goes only with a user: a login that has a password alone sends neither.
    if (login.user) {
        const int result = mosquitto_username_pw_set(
            client, login.user->c_str(), login.password ? login.password->c_str() : nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            return ClientFailure(result);
        }
    }
    if (tls) {
        // A null caFile leaves the system's folder as the only source of trust. The other nulls
        // mean that no client certificate or key is offered.
        const int result = mosquitto_tls_set(client, login.caFile ? login.caFile->c_str() : nullptr,
                                             SYSTEM_CA_FOLDER, nullptr, nullptr, nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            return "the TLS setup was refused (" + ClientFailure(result) + ")";
        }
        mosquitto_tls_opts_set(client, VERIFY_PEER, nullptr, nullptr);
        // False keeps the host name check on, beside the certificate check set above.
        mosquitto_tls_insecure_set(client, false);
    }
    return std::nullopt;
}

std::string ClientFailure(int result) {
    // errno must still be the failed call's, so call this before anything else that may change it.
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

}  // namespace kestrel
