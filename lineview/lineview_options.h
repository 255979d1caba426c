// kestrel-lineview's command line.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "broker/broker_address.h"
#include "lineview/broker_subscriber.h"

namespace kestrel::lineview {

struct LineviewOptions {
    BrokerAddress broker;
    std::optional<std::string> brokerUser;
    std::optional<std::string> passwordFile;
    std::optional<std::string> caFile;
    std::string topicRoot;
    HostPort listen;
    // The page's folder when given; else found beside the program or where it is installed.
    std::optional<std::string> webFolder;
};

struct ParsedLineview {
    std::optional<LineviewOptions> options;
    // Help or version (to standard output, status 0) or a usage error (standard error, 2).
    std::string message;
    int status = 0;
};

// args without the program's name.
ParsedLineview ParseLineviewOptions(std::span<const std::string> args);

}  // namespace kestrel::lineview
