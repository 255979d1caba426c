// Where the line's broker is: mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883, its
// certificate and host name verified).
#pragma once

#include <string>
#include <string_view>

#include "engine/expected.h"

namespace kestrel::lineview {

inline constexpr int MQTT_PORT = 1883;
inline constexpr int MQTTS_PORT = 8883;

struct BrokerUrl {
    bool tls = false;
    std::string host;
    int port = MQTT_PORT;
};

// The URL's parts, or why it names no broker.
Expected<BrokerUrl, std::string> ParseBrokerUrl(std::string_view url);

// A host and port as given after "//" or to --listen: HOST:PORT, [IPv6]:PORT; the port is
// defaultPort when absent (a negative defaultPort makes it required).
struct HostPort {
    std::string host;
    int port = 0;
};
Expected<HostPort, std::string> ParseHostPort(std::string_view text, int defaultPort,
                                              int lowestPort);

}  // namespace kestrel::lineview
