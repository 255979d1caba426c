// One libmosquitto client's setup as every client of the line's broker makes it: the library once
// for the process, MQTT 3.1.1, the login, and TLS that verifies the broker.
#pragma once

#include <optional>
#include <string>

struct mosquitto;

namespace kestrel {

struct BrokerLogin {
    std::optional<std::string> user;
    // Never shown: not in a message, a log, a record or a page.
    std::optional<std::string> password;
    // With TLS, trusted beside the system's CAs.
    std::optional<std::string> caFile;
};

// Before the first mosquitto_new of the process: the library's init is not thread-safe, and
// OpenSSL's own setup rides on it. Any thread may call it, any number of times.
void UseMosquittoLibrary();

// Sets client's protocol and login and, with tls, the verification of the broker's certificate
// (against the system's CAs and login.caFile) and host name. Why not when the library refuses
// (a CA file it cannot load, no memory); the why never holds the password.
std::optional<std::string> SetUpClient(struct mosquitto* client, const BrokerLogin& login,
                                       bool tls);

// libmosquitto's reason for a result code, errno's when the code is a system error.
std::string ClientFailure(int result);
// The broker's reason for refusing a connection, from its CONNACK code.
std::string ConnackRefusal(int code);

}  // namespace kestrel
