// The publishing options kestrel-cli and the window share: --publish URL, --publish-user,
// --publish-password-file, --publish-ca, --topic-root and --publish-linger, read one way for both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "broker/broker_address.h"
#include "engine/expected.h"
#include "engine/number_range.h"

namespace kestrel::publish {

inline constexpr double DEFAULT_LINGER_SECONDS = 5.0;
inline constexpr NumberRange LINGER_RANGE{0.0, 600.0};

// The options as given (on the command line or in the bench file); nullopt for one not given.
struct PublishOptionTexts {
    std::optional<std::string> url;
    std::optional<std::string> user;
    std::optional<std::string> passwordFile;
    std::optional<std::string> caFile;
    std::optional<std::string> topicRoot;
    std::optional<std::string> linger;
};

struct PublishSettings {
    BrokerAddress broker;
    std::optional<std::string> user;
    // Read when the publisher starts (ReadPasswordFile); the password itself is never kept here.
    std::optional<std::string> passwordFile;
    std::optional<std::string> caFile;
    // Replaces kestrel/<station> when given.
    std::optional<std::string> topicRoot;
    double lingerSeconds = DEFAULT_LINGER_SECONDS;
};

// The settings, nullopt when none of the options is given; why not when one is refused or
// stands without --publish (or --publish-ca without mqtts://, a password without a user).
Expected<std::optional<PublishSettings>, std::string> ParsePublishOptions(
    const PublishOptionTexts& texts);

}  // namespace kestrel::publish
