// A URL of the two schemes, read by hand: there is nothing else in it to read.
#include "broker/broker_address.h"

#include <charconv>

namespace kestrel {

namespace {

// Turns broker URLs and bare host-and-port text into checked parts, and a broker back into a URL.
// ParseBrokerUrl takes off the scheme and one closing slash, then hands the rest to ParseHostPort
// with the scheme's default port. A failure travels back as text through both. BrokerName goes the
// other way and puts back the brackets that parsing took off.
constexpr std::string_view MQTT_SCHEME = "mqtt://";
constexpr std::string_view MQTTS_SCHEME = "mqtts://";
constexpr int HIGHEST_PORT = 65535;

}  // namespace

// lowestPort bounds only a port written in the text. defaultPort is narrowed to 16 bits unchecked,
// so a caller keeps it at 65535 or below.
Expected<HostPort, std::string> ParseHostPort(std::string_view text, int defaultPort,
                                              int lowestPort) {
    HostPort parsed;
    std::string_view portText;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::string("the IPv6 address has no closing ']'");
        }
        // For "[::1]:1883" close is 4, so the host is the 3 characters "::1" and rest is ":1883".
        // "[]" gives an empty host, refused below.
        parsed.host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            return std::string("only a port may follow the host");
        }
        if (rest == ":") {
            return std::string("the port after ':' is missing");
        }
        // substr(1) on an empty view would throw, so an absent port stays an empty view.
        portText = rest.empty() ? rest : rest.substr(1);
    } else {
        const std::size_t colon = text.rfind(':');
        parsed.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = text.substr(colon + 1);
            if (portText.empty()) {
                return std::string("the port after ':' is missing");
            }
            // The split is at the last colon, so an unbracketed "::1" leaves ":" as the host and
            // is caught here rather than read as port 1.
            if (parsed.host.find(':') != std::string::npos) {
                return std::string("an IPv6 address goes in [], as [::1]:PORT");
            }
        }
    }
    if (parsed.host.empty()) {
        return std::string("the host is missing");
    }
    if (parsed.host.find_first_of("/?#@ ") != std::string::npos) {
        return std::string("only HOST[:PORT] is taken, without a path, query or user");
    }
    // An empty port after ':' has already returned, so empty here means that no port was given.
    if (portText.empty()) {
        if (defaultPort < 0) {
            return std::string("the port is missing (HOST:PORT)");
        }
        parsed.port = static_cast<std::uint16_t>(defaultPort);
        return parsed;
    }
    int port = -1;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that is no digit: for "1883x" end falls short of the
    // text's end, and the port is refused.
    if (error != std::errc() || end != portText.data() + portText.size() || port < lowestPort ||
        port > HIGHEST_PORT) {
        return "the port must be a number from " + std::to_string(lowestPort) + " to " +
               std::to_string(HIGHEST_PORT);
    }
    parsed.port = static_cast<std::uint16_t>(port);
    return parsed;
}

Expected<BrokerAddress, std::string> ParseBrokerUrl(std::string_view url) {
    BrokerAddress broker;
    if (url.starts_with(MQTTS_SCHEME)) {
        broker.tls = true;
        url.remove_prefix(MQTTS_SCHEME.size());
    } else if (url.starts_with(MQTT_SCHEME)) {
        url.remove_prefix(MQTT_SCHEME.size());
    } else {
        return std::string("it must begin with mqtt:// or mqtts://");
    }
    if (url.ends_with('/')) {
        url.remove_suffix(1);
    }
    auto hostPort = ParseHostPort(url, broker.tls ? MQTTS_PORT : MQTT_PORT, 1);
    if (!hostPort) {
        return hostPort.error();
    }
    broker.host = std::move(hostPort->host);
    broker.port = hostPort->port;
    return broker;
}

std::string BrokerName(const BrokerAddress& broker) {
    const bool ipv6 = broker.host.find(':') != std::string::npos;
    return (broker.tls ? "mqtts://" : "mqtt://") + (ipv6 ? "[" + broker.host + "]" : broker.host) +
           ":" + std::to_string(broker.port);
}

}  // namespace kestrel
