// A refusal names the option and the value as given, so that a usage line can show it alone.
#include "publish/publish_options.h"

#include <charconv>
#include <cmath>

#include "publish/topic_names.h"

namespace kestrel::publish {

namespace {

// The whole text must be a number: from_chars stops at the "s" of "5s", which is refused, as is
// 600.5 for its range. It ignores the locale, so the decimal sign is a point.
Expected<double, std::string> ParseLinger(const std::string& text) {
    double seconds = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() ||
        !LINGER_RANGE.Contains(seconds)) {
        return "--publish-linger '" + text + "': a number of seconds, " + RangeText(LINGER_RANGE);
    }
    return seconds;
}

// The first option in the table's order is the one named, whatever order they were given in: with
// --topic-root and --publish-user both set, the refusal names --publish-user.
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

Expected<std::optional<PublishSettings>, std::string> ParsePublishOptions(
    const PublishOptionTexts& texts) {
    if (!texts.url) {
        if (auto why = NeedsPublish(texts)) {
            return *why;
        }
        // Success with nothing inside: publishing was not asked for, which the caller must tell
        // apart from a refusal.
        return std::optional<PublishSettings>();
    }
    auto broker = ParseBrokerUrl(*texts.url);
    if (!broker) {
        return "--publish '" + *texts.url + "': " + broker.error();
    }
    PublishSettings settings;
    settings.broker = *broker;
    if (texts.user && texts.user->empty()) {
        return std::string("--publish-user: the user name is empty");
    }
    // An empty user name has been refused above, so only a user that was not given at all is left
    // to test for.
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
    // Without the option, lingerSeconds keeps its default of 5 seconds.
    if (texts.linger) {
        auto linger = ParseLinger(*texts.linger);
        if (!linger) {
            return linger.error();
        }
        settings.lingerSeconds = *linger;
    }
    // Copied as given once each test has passed; the password file is only named here, not opened.
    settings.user = texts.user;
    settings.passwordFile = texts.passwordFile;
    settings.caFile = texts.caFile;
    settings.topicRoot = texts.topicRoot;
    return std::optional(std::move(settings));
}

}  // namespace kestrel::publish
