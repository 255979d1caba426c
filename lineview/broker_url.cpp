// A URL of the two schemes, read by hand: there is nothing else in it to read.
#include "lineview/broker_url.h"

#include <charconv>

namespace kestrel::lineview {

namespace {

constexpr std::string_view MQTT_SCHEME = "mqtt://";
constexpr std::string_view MQTTS_SCHEME = "mqtts://";
constexpr int HIGHEST_PORT = 65535;

}  // namespace

Expected<HostPort, std::string> ParseHostPort(std::string_view text, int defaultPort,
                                              int lowestPort) {
    HostPort parsed;
    std::string_view portText;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::string("an IPv6 address in [] lacks its \"]\"");
        }
        parsed.host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            return std::string("only \":PORT\" may follow \"]\"");
        }
        portText = rest.empty() ? rest : rest.substr(1);
        if (rest == ":") {
            return std::string("the port is empty");
        }
    } else {
        const std::size_t colon = text.rfind(':');
        parsed.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = text.substr(colon + 1);
            if (portText.empty()) {
                return std::string("the port is empty");
            }
            if (parsed.host.find(':') != std::string::npos) {
                return std::string("an IPv6 address goes in [], as [::1]:PORT");
            }
        }
    }
    if (parsed.host.empty()) {
        return std::string("the host is empty");
    }
    if (parsed.host.find_first_of("/?#@ ") != std::string::npos) {
        return "\"" + parsed.host + "\" is no host name or address";
    }
    if (portText.empty()) {
        if (defaultPort < 0) {
            return std::string("the port is missing (HOST:PORT)");
        }
        parsed.port = defaultPort;
        return parsed;
    }
    int port = -1;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size() || port < lowestPort ||
        port > HIGHEST_PORT) {
        return "the port takes " + std::to_string(lowestPort) + " to " +
               std::to_string(HIGHEST_PORT) + ", not " + std::string(portText);
    }
    parsed.port = port;
    return parsed;
}

Expected<BrokerUrl, std::string> ParseBrokerUrl(std::string_view url) {
    BrokerUrl broker;
    std::string_view rest;
    if (url.starts_with(MQTTS_SCHEME)) {
        broker.tls = true;
        rest = url.substr(MQTTS_SCHEME.size());
    } else if (url.starts_with(MQTT_SCHEME)) {
        rest = url.substr(MQTT_SCHEME.size());
    } else {
        return "\"" + std::string(url) + "\" is no broker URL: mqtt://HOST[:PORT] or " +
               "mqtts://HOST[:PORT]";
    }
    if (rest.ends_with('/')) {
        rest.remove_suffix(1);
    }
    auto hostPort = ParseHostPort(rest, broker.tls ? MQTTS_PORT : MQTT_PORT, 1);
    if (!hostPort) {
        return "\"" + std::string(url) + "\": " + hostPort.error();
    }
    broker.host = std::move(hostPort->host);
    broker.port = hostPort->port;
    return broker;
}

}  // namespace kestrel::lineview
