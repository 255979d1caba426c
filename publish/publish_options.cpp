// A refusal names the option and the value as given, so that a usage line can show it alone.
#include "publish/publish_options.h"

#include <charconv>
#include <cmath>

#include "publish/topic_names.h"

namespace kestrel::publish {

namespace {

constexpr std::string_view MQTT_SCHEME = "mqtt://";
constexpr std::string_view MQTTS_SCHEME = "mqtts://";

std::string UrlRefusal(const std::string& url, const std::string& why) {
    return "--publish '" + url + "': " + why;
}

Expected<double, std::string> ParseLinger(const std::string& text) {
    double seconds = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() ||
        !LINGER_RANGE.Contains(seconds)) {
        return "--publish-linger '" + text + "': a number of seconds, " + RangeText(LINGER_RANGE);
    }
    return seconds;
}

std::optional<std::string> NeedsPublish(const PublishOptionTexts& texts) {
    const std::pair<const char*, bool> given[] = {
        {"--publish-user", texts.user.has_value()},
        {"--publish-password-file", texts.passwordFile.has_value()},
        {"--publish-ca", texts.caFile.has_value()},
        {"--topic-root", texts.topicRoot.has_value()},
        {"--publish-linger", texts.linger.has_value()},
    };
    for (const auto& [option, isGiven] : given) {
        if (isGiven) {
            return std::string(option) + " needs --publish";
        }
    }
    return std::nullopt;
}

}  // namespace

Expected<BrokerAddress, std::string> ParseBrokerUrl(const std::string& url) {
    BrokerAddress address;
    std::string_view rest = url;
    if (rest.starts_with(MQTTS_SCHEME)) {
        address.tls = true;
        address.port = MQTTS_PORT;
        rest.remove_prefix(MQTTS_SCHEME.size());
    } else if (rest.starts_with(MQTT_SCHEME)) {
        rest.remove_prefix(MQTT_SCHEME.size());
    } else {
        return UrlRefusal(url, "it must begin with mqtt:// or mqtts://");
    }
    std::string_view portText;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return UrlRefusal(url, "the IPv6 address has no closing ']'");
        }
        address.host = std::string(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            return UrlRefusal(url, "only a port may follow the host");
        }
        portText = rest.empty() ? rest : rest.substr(1);
    } else {
        const std::size_t colon = rest.find(':');
        address.host = std::string(rest.substr(0, colon));
        portText = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (colon != std::string_view::npos && portText.empty()) {
            return UrlRefusal(url, "the port after ':' is missing");
        }
    }
    if (address.host.empty()) {
        return UrlRefusal(url, "the host is missing");
    }
    if (address.host.find_first_of("/?#@ ") != std::string::npos) {
        return UrlRefusal(url,
                          "only mqtt[s]://HOST[:PORT] is taken, without a path, query or user");
    }
    if (!portText.empty()) {
        unsigned port = 0;
        const auto [end, error] =
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (error != std::errc() || end != portText.data() + portText.size() || port == 0 ||
            port > 65535) {
            return UrlRefusal(url, "the port must be a number from 1 to 65535");
        }
        address.port = static_cast<std::uint16_t>(port);
    }
    return address;
}

Expected<std::optional<PublishSettings>, std::string> ParsePublishOptions(
    const PublishOptionTexts& texts) {
    if (!texts.url) {
        if (auto why = NeedsPublish(texts)) {
            return *why;
        }
        return std::optional<PublishSettings>();
    }
    auto broker = ParseBrokerUrl(*texts.url);
    if (!broker) {
        return broker.error();
    }
    PublishSettings settings;
    settings.broker = *broker;
    if (texts.user && texts.user->empty()) {
        return std::string("--publish-user: the user name is empty");
    }
    if (texts.passwordFile && !texts.user) {
        return std::string("--publish-password-file needs --publish-user");
    }
    if (texts.caFile && !settings.broker.tls) {
        return std::string("--publish-ca needs an mqtts:// broker");
    }
    if (texts.topicRoot) {
        if (auto why = TopicRootRefusal(*texts.topicRoot)) {
            return "--topic-root: " + *why;
        }
    }
    if (texts.linger) {
        auto linger = ParseLinger(*texts.linger);
        if (!linger) {
            return linger.error();
        }
        settings.lingerSeconds = *linger;
    }
    settings.user = texts.user;
    settings.passwordFile = texts.passwordFile;
    settings.caFile = texts.caFile;
    settings.topicRoot = texts.topicRoot;
    return std::optional(std::move(settings));
}

}  // namespace kestrel::publish
