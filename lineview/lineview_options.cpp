// Parsing with CLI11; its exceptions end here and become a result.
#include "lineview/lineview_options.h"

#include <CLI/CLI.hpp>

#include "kestrel_version.h"
#include "lineview/topic_route.h"

namespace kestrel::lineview {

namespace {

// Turns the argument list into either a filled LineviewOptions or a message with an exit status.
// CLI11 writes into local strings first; the broker URL, the listen address and the topic root are
// then checked in that order, and the first one refused ends the parse with a usage message.
// Settings without a default are copied over last, and only when they were given.
constexpr std::string_view PROGRAM = "kestrel-lineview";
constexpr const char* DEFAULT_BROKER = "mqtt://127.0.0.1";
constexpr const char* DEFAULT_LISTEN = "127.0.0.1:8080";
constexpr int USAGE_STATUS = 2;

std::string Usage(const std::string& why) {
    return std::string(PROGRAM) + ": " + why + "\nTry '" + std::string(PROGRAM) +
           " --help' for more information.\n";
}

}  // namespace

ParsedLineview ParseLineviewOptions(std::span<const std::string> args) {
    CLI::App app(
        "Shows every bench of a production line live in a browser: subscribes to the line's MQTT "
        "broker (the status, place and unit topics the benches publish) and serves one page and "
        "a stream of its changes over HTTP. Read-only.",
        std::string(PROGRAM));
    app.get_formatter()->column_width(32);
    // The defaults are plain text in the same form a user would type, so they pass through the
    // same parsing below as given values do.
    std::string broker = DEFAULT_BROKER;
    std::string listen = DEFAULT_LISTEN;
    LineviewOptions options;
    options.topicRoot = std::string(DEFAULT_TOPIC_ROOT);
    // These four start empty and are bound to locals because an empty string cannot tell "not
    // given" from "given as empty"; app.count settles that after the parse.
    std::string user;
    std::string passwordFile;
    std::string caFile;
    std::string webFolder;
    app.add_option("--broker", broker,
                   "The line's broker: mqtt://HOST[:PORT] (port 1883) or mqtts://HOST[:PORT] "
                   "(port 8883, its certificate and host name verified); default: " +
                       std::string(DEFAULT_BROKER))
        ->option_text("URL");
    app.add_option("--broker-user", user, "The user name to log in to the broker with")
        ->option_text("NAME");
    app.add_option("--broker-password-file", passwordFile,
                   "A file whose first line is the broker password (a file others can read is "
                   "warned about)")
        ->option_text("FILE");
    app.add_option("--broker-ca", caFile,
                   "A CA certificate (PEM) that an mqtts broker's certificate may be signed by, "
                   "beside the system's")
        ->option_text("FILE");
    // Bound straight to its field, which already holds the default, as it stays a string and is
    // only checked afterwards.
    app.add_option("--topic-root", options.topicRoot,
                   "The benches' topic root, \"+\" for the station's level; default: " +
                       std::string(DEFAULT_TOPIC_ROOT))
        ->option_text("T");
    app.add_option("--listen", listen,
                   "Where the page is served, ADDR:PORT (port 0: a free one); default: " +
                       std::string(DEFAULT_LISTEN) + ", this machine alone")
        ->option_text("ADDR:PORT");
    app.add_option("--web", webFolder,
                   "The page's folder; default: the one installed with the program")
        ->option_text("DIR");
    app.set_version_flag("--version", std::string(PROGRAM) + " " + KESTREL_VERSION,
                         "Show the version and exit");
    app.set_help_flag("-h,--help", "Show this help and exit");
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Help and version requests arrive as exceptions derived from ParseError, so their
        // handlers must come before the general one; behind it, --help would end as a usage error
        // with status 2.
        return {std::nullopt, app.help(), 0};
    } catch (const CLI::CallForVersion&) {
        return {std::nullopt, std::string(PROGRAM) + " " + KESTREL_VERSION + "\n", 0};
    } catch (const CLI::ParseError& error) {
        return {std::nullopt, Usage(error.what()), USAGE_STATUS};
    }
    auto parsedBroker = ParseBrokerUrl(broker);
    if (!parsedBroker) {
        return {std::nullopt, Usage("--broker \"" + broker + "\": " + parsedBroker.error()),
                USAGE_STATUS};
    }
    options.broker = std::move(*parsedBroker);
    auto parsedListen = ParseHostPort(listen, -1, 0);
    if (!parsedListen) {
        return {std::nullopt, Usage("--listen \"" + listen + "\": " + parsedListen.error()),
                USAGE_STATUS};
    }
    options.listen = std::move(*parsedListen);
    // The root is checked here, before anything connects, because it later becomes the start of
    // every subscription.
    if (const auto refusal = RootRefusal(options.topicRoot)) {
        return {std::nullopt, Usage("--topic-root \"" + options.topicRoot + "\": " + *refusal),
                USAGE_STATUS};
    }
    // From here on an option that was not given leaves its field nullopt, which for the page's
    // folder is what starts the search for one.
    if (app.count("--broker-user") != 0) {
        options.brokerUser = user;
    }
    if (app.count("--broker-password-file") != 0) {
        options.passwordFile = passwordFile;
    }
    if (app.count("--broker-ca") != 0) {
        options.caFile = caFile;
    }
    if (app.count("--web") != 0) {
        options.webFolder = webFolder;
    }
    return {std::move(options), {}, 0};
}

}  // namespace kestrel::lineview
