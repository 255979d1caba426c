// Where the line's broker is: mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883, its
// certificate and host name verified), read one way for the benches and the line view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expected.h"

namespace kestrel {

inline constexpr std::uint16_t MQTT_PORT = 1883;
inline constexpr std::uint16_t MQTTS_PORT = 8883;

struct BrokerAddress {
    // mqtts://: the broker's certificate and host name are verified.
    bool tls = false;
    std::string host;
    std::uint16_t port = MQTT_PORT;

    friend bool operator==(const BrokerAddress&, const BrokerAddress&) = default;
};

// The URL's parts (an IPv6 address in brackets; one "/" may end it), or why it names no broker;
// the why names neither the option nor the URL, which the caller says.
Expected<BrokerAddress, std::string> ParseBrokerUrl(std::string_view url);

// The URL again, as a message names the broker: mqtt://HOST:PORT.
std::string BrokerName(const BrokerAddress& broker);

// A host and port as given after "//" or to --listen: HOST:PORT, [IPv6]:PORT; the port is
// defaultPort when absent (a negative defaultPort makes it required).
struct HostPort {
    std::string host;
    std::uint16_t port = 0;
};
Expected<HostPort, std::string> ParseHostPort(std::string_view text, int defaultPort,
                                              int lowestPort);

}  // namespace kestrel
