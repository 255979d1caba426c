// Parsing with CLI11; its exceptions end here and become a result.
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <sstream>
#include <type_traits>

#include "engine/constants.h"
#include "engine/device_count.h"
#include "engine/name_field.h"
#include "engine/pace_range.h"
#include "engine/reply_timeout.h"
#include "engine/spelled_number.h"
#include "kestrel_version.h"
#include "publish/topic_names.h"
#include "report/unit_record.h"

namespace kestrel::cli {

namespace {

// Declares the options of kestrel-cli to CLI11, parses the arguments and returns either filled
// CliOptions or a CliRefusal with the text to print. Validators check single values during the
// parse; rules that CLI11 cannot express follow it. Checks inside the try throw CLI11's own
// errors, so that they share its wording and end in the one catch. The checks after it, on device
// sources, station and publishing, return their refusals directly.
constexpr std::string_view DESCRIPTION =
    "Writes one to five image files (plain images, .pak packages, chain.lst chain lists) into "
    "every attached device at once, in slot order.";
constexpr std::string_view FILES_HELP = "One to five image files, in slot order";
// Ties the word "five" in both texts to MAX_SLOTS, so that the constant cannot change without
// them.
static_assert(SpellsCount(DESCRIPTION, MAX_SLOTS) && SpellsCount(FILES_HELP, MAX_SLOTS));

// This is help text only: the status itself comes from report::ExitStatus, so a change of the
// codes has to be made in both places.
constexpr std::string_view EXIT_STATUS_FOOTER =
    "Exit status: 0 every device answered every file with \"ACK\"; 1 a device failed (error "
    "state, \"NAK\", reply timeout, gone, in use); 2 usage error or unusable image file (no device "
    "touched); 3 no device found; 4 all went well but the --json report could not be written in "
    "full; 5 every device found was written, but fewer were found than --wait or --ports asked "
    "for (each missing one is named); stopped by a signal, 128 + its number: 130 interrupted "
    "(SIGINT, Ctrl-C), 143 terminated (SIGTERM), 129 hung up (SIGHUP). With --watch, the same rule "
    "over all its units: 1 also when an image file changed, 3 when no unit came.";

// Shared by the validator and the check before the parse, so that "--json ''" and "--json=" are
// refused in the same words.
constexpr std::string_view EMPTY_VALUE = "the value is empty";

// A shift's units and more: a count beyond it is a mistake, not a line.
constexpr NumberRange WATCH_UNIT_RANGE{1, 1000000};

// Seconds to wait for devices: a million stays far inside the clocks' ranges.
constexpr NumberRange WAIT_SECONDS_RANGE{0, 1e6};

// A value that must be a Number in range. The range goes into the option's help, not CLI11's
// own notation beside its name.
template <typename Number>
CLI::Validator InRange(const NumberRange& range) {
    // CLI11 takes an empty string from a validator as acceptance and anything else as the reason
    // for refusal. The range is captured by value because the check runs later, inside app.parse.
    return CLI::Validator(
        [range](const std::string& text) -> std::string {
            Number value{};
            // This is CLI11's own conversion, so the check and the stored value agree on what a
            // number is. With int, "2.5" fails here as not a whole number.
            if (!CLI::detail::lexical_cast(text, value)) {
                return "Value " + text +
                       (std::is_integral_v<Number> ? " is not a whole number" : " is not a number");
            }
            // An int fits a double exactly, so one range type serves whole numbers and fractions
            // without rounding.
            if (range.Contains(static_cast<double>(value))) {
                return {};
            }
            std::string refusal = "takes ";
            refusal.append(RangeText(range)).append(", not ").append(text);
            return refusal;
        },
        "");
}

// A value that names a file or folder: an empty one names nothing.
CLI::Validator NonEmpty() {
    return CLI::Validator(
        [](const std::string& text) {
            return text.empty() ? std::string(EMPTY_VALUE) : std::string();
        },
        "");
}

// A usage error as one line that names the program, as its every other error does.
std::string UsageErrorLine(const CLI::App* /*app*/, const CLI::Error& error) {
    std::string line(PROGRAM_NAME);
    line += ": ";
    // The values quoted in it are the caller's, and may hold a line end.
    line += ReadableBytes(error.what());
    line += " (--help shows the options)\n";
    return line;
}

// CLI11 reads "--json=" as "--json" alone and takes the next argument as its value, which would
// make an image file the report: done, or the option of the first such argument before "--".
Expected<void, std::string> CheckNoEmptyValue(std::span<const std::string> args) {
    // Returns the option's name as the error when a value is empty, and success otherwise. It
    // looks at the raw arguments, because after the parse the mistake can no longer be told from a
    // real value.
    for (const std::string& arg : args) {
        // What follows "--" is a file name, even if it looks like an option.
        if (arg == "--") {
            break;
        }
        // find gives the first '=', so only a value that is empty altogether matches: in "--json="
        // it is at 6, the last place, while "--json=a=" has it at 6 of 0 to 8 and passes. An
        // option without '=' gives npos and passes too.
        if (arg.starts_with("--") && arg.find('=') == arg.size() - 1) {
            return arg.substr(0, arg.size() - 1);
        }
    }
    return {};
}

}  // namespace

Expected<CliOptions, CliRefusal> ParseCommandLine(std::span<const std::string> args) {
    CliOptions options;
    // This and the locals below take values that cannot go straight into options: noUsb is the
    // inverse of its field, the port list needs its own parser, and the numbers must not look
    // given when they were not.
    bool noUsb = false;
    int waitCount = 0;
    double replyTimeout = 0.0;
    std::string portsText;
    int unitCount = 0;

    CLI::App app{std::string(DESCRIPTION), std::string(PROGRAM_NAME)};
    app.footer(std::string(EXIT_STATUS_FOOTER));
    // Used by app.exit in the catch below, which gives thrown errors their program name and help
    // hint.
    app.failure_message(UsageErrorLine);
    app.set_version_flag("--version", std::string(PROGRAM_NAME) + " " + KESTREL_VERSION);
    // A name without dashes makes it positional. It is not marked as required, because --list
    // takes no files; the count is checked after the parse.
    app.add_option("FILE", options.files, std::string(FILES_HELP))
        ->type_name("")
        ->check(NonEmpty());
    app.add_option("--device-root", options.deviceRoot, "Also discover file-form devices under DIR")
        ->type_name("DIR")
        ->check(NonEmpty());
    app.add_flag("--no-usb", noUsb, "Do not ask the USB form");
    // The options kept in pointers are needed later, to tie them to one another or to ask whether
    // they were given.
    auto* ports = app.add_option("--ports", portsText,
                                 "Write only the devices on these ports (port paths as --list "
                                 "shows them, comma-separated; file form: the device folder's "
                                 "name), each NAME=PORT to name its place; others are left alone")
                      ->type_name("LIST");
    // The default in the help is read from options before the parse changes it, so the text
    // follows the initializer in CliOptions.
    app.add_option("--pace", options.pace,
                   "Scale every protocol pause by F (" + RangeText(PACE_RANGE) + "; default " +
                       NumberText(options.pace) + ")")
        ->type_name("F")
        ->check(InRange<double>(PACE_RANGE));
    auto* wait = app.add_option("--wait", waitCount,
                                "Wait until N devices are attached before starting (" +
                                    RangeText(DEVICE_COUNT_RANGE) + ")")
                     ->type_name("N")
                     ->check(InRange<int>(DEVICE_COUNT_RANGE));
    // needs(wait) refuses a time limit without --wait, where there would be nothing to limit.
    app.add_option("--wait-timeout", options.waitTimeoutSeconds,
                   "Wait at most S seconds for them (" + RangeText(WAIT_SECONDS_RANGE) +
                       "; default " + NumberText(options.waitTimeoutSeconds) + ")")
        ->type_name("S")
        ->check(InRange<double>(WAIT_SECONDS_RANGE))
        ->needs(wait);
    auto* reply = app.add_option("--reply-timeout", replyTimeout,
                                 "Give up on a device whose reply has not come, or that has taken "
                                 "no data, after S seconds (" +
                                     RangeText(REPLY_TIMEOUT_RANGE) + "; default: no limit)")
                      ->type_name("S")
                      ->check(InRange<double>(REPLY_TIMEOUT_RANGE));
    app.add_option("--json", options.jsonPath,
                   "Write the run report (with --list: the device list) as JSON ('-': standard "
                   "output); put in place whole at the end, never over an image file")
        ->type_name("FILE")
        ->check(NonEmpty());
    app.add_flag("-q,--quiet", options.quiet,
                 "Print only errors, warnings and the closing summary on standard error");
    auto* list = app.add_flag("--list", options.list,
                              "List the attached devices (form, path, USB port path) and exit");
    auto* watch = app.add_flag("--watch", options.watch,
                               "Run a line: download each device as it is attached, once per "
                               "attachment, until stopped (Ctrl-C: take no more devices and let "
                               "the running downloads end; again: stop them); --json FILE then "
                               "appends one JSON line per unit");
    auto* count =
        app.add_option("--count", unitCount,
                       "With --watch: end after N units (" + RangeText(WATCH_UNIT_RANGE) + ")")
            ->type_name("N")
            ->check(InRange<int>(WATCH_UNIT_RANGE))
            ->needs(watch);
    app.add_option("--station", options.station,
                   "The bench's name in its records, its topics and its outbox (default: the "
                   "host's name); one topic level, without '/', '+' or '#'")
        ->type_name("NAME")
        ->check(NonEmpty());
    // Holds the publishing options as the texts given. The URL, user, topic root and linger have
    // no validator here; ParsePublishOptions reads them all together after the parse.
    publish::PublishOptionTexts publishTexts;
    auto* publishing =
        app.add_option("--publish", publishTexts.url,
                       "Deliver every record to the line's MQTT broker, mqtt://HOST[:PORT] "
                       "(default port " +
                           std::to_string(MQTT_PORT) + ") or mqtts://HOST[:PORT] (" +
                           std::to_string(MQTTS_PORT) +
                           "; certificate and host name verified), at least once and in order; "
                           "each is kept in the outbox first (with --watch --json FILE: FILE; "
                           "else $XDG_STATE_HOME/kestrel/STATION/outbox.jsonl)")
            ->type_name("URL");
    app.add_option("--publish-user", publishTexts.user, "The broker login's user name")
        ->type_name("NAME");
    app.add_option("--publish-password-file", publishTexts.passwordFile,
                   "The broker login's password: the first line of FILE (never on the command "
                   "line; a file others can read is warned about)")
        ->type_name("FILE")
        ->check(NonEmpty());
    app.add_option("--publish-ca", publishTexts.caFile,
                   "With mqtts://: also trust the CA certificates in FILE")
        ->type_name("FILE")
        ->check(NonEmpty());
    app.add_option("--topic-root", publishTexts.topicRoot,
                   "The root of the bench's topics (default: kestrel/STATION)")
        ->type_name("T");
    app.add_option("--publish-linger", publishTexts.linger,
                   "At the end, give the broker up to S seconds to take the records still "
                   "waiting (" +
                       RangeText(publish::LINGER_RANGE) + "; default " +
                       NumberText(publish::DEFAULT_LINGER_SECONDS) +
                       "); what is left goes at the next start")
        ->type_name("S");
    // excludes returns the option it was called on, so the whole chain belongs to --list. CLI11
    // applies an exclusion in both directions, whichever option comes first on the command line.
    list->excludes("FILE")->excludes(wait)->excludes(ports)->excludes(watch)->excludes(publishing);
    // A watch takes devices as they are attached, so there is no set of devices to wait for before
    // the start.
    watch->excludes(wait);

    // CLI11's parse of a vector takes arguments from the back, so they go in reversed; in plain
    // order the last argument would be read first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // Must come before app.parse, which would already have taken the next argument as the
        // value.
        if (const auto given = CheckNoEmptyValue(args); !given) {
            throw CLI::ValidationError(given.error(), std::string(EMPTY_VALUE));
        }
        // --help and --version also leave by an exception, so nothing below in the try runs for
        // them.
        app.parse(reversed);
        // Checked here rather than with required(), since only the parsed options tell whether
        // --list was given.
        if (!options.list && options.files.empty()) {
            throw CLI::RequiredError("FILE");
        }
        if (options.files.size() > static_cast<std::size_t>(MAX_SLOTS)) {
            throw CLI::ValidationError(
                "FILE", "at most " + std::to_string(MAX_SLOTS) + " image files, one per slot");
        }
        // Asks whether the option was given, not whether its text is empty, so that an empty list
        // reaches PortList::Parse instead of quietly meaning every device.
        if (ports->count() > 0) {
            auto parsedPorts = PortList::Parse(portsText);
            if (!parsedPorts) {
                throw CLI::ValidationError("--ports", parsedPorts.error());
            }
            options.ports = std::move(*parsedPorts);
        }
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        // app.exit writes help and version to out and returns 0; a real error goes to err with
        // another code. The string streams keep it from printing, which is left to the caller.
        if (app.exit(error, out, err) == 0) {
            return CliRefusal{out.str(), report::RunOutcome::Done};
        }
        return CliRefusal{err.str(), report::RunOutcome::UsageError};
    }
    options.useUsb = !noUsb;
    // USB and the device root are the two places to look for devices, so turning off one requires
    // the other. The refusal keeps its default outcome, UsageError.
    if (!options.useUsb && !options.deviceRoot) {
        return CliRefusal{std::string(PROGRAM_NAME) +
                          ": --no-usb leaves no devices to find: give --device-root DIR too\n"};
    }
    // Copied only when given: the local's 0 would otherwise look like a count asked for. The reply
    // limit and the unit count below follow the same rule.
    if (wait->count() > 0) {
        options.waitCount = waitCount;
    }
    if (reply->count() > 0) {
        options.replyTimeoutSeconds = replyTimeout;
    }
    if (count->count() > 0) {
        options.unitCount = unitCount;
    }
    // For refusals found outside the try, in the same form as UsageErrorLine. The reason may quote
    // the caller's bytes, so it too goes through ReadableBytes.
    const auto refusal = [](const std::string& why) {
        return CliRefusal{std::string(PROGRAM_NAME) + ": " + ReadableBytes(why) +
                          " (--help shows the options)\n"};
    };
    // A station given is checked even without --publish, because the records and the outbox bear
    // the name as well.
    if (options.station) {
        if (const auto why = publish::StationNameRefusal(*options.station)) {
            return refusal("--station '" + *options.station + "': " + *why);
        }
    }
    auto settings = publish::ParsePublishOptions(publishTexts);
    if (!settings) {
        return refusal(settings.error());
    }
    options.publish = std::move(*settings);
    // The host's name stands in for a missing --station, and is checked only when publishing:
    // without it, a host name that makes no topic level stops nothing.
    if (options.publish && !options.station) {
        if (const auto why = publish::StationNameRefusal(report::HostName())) {
            return refusal("the host's name '" + report::HostName() +
                           "' cannot name the bench on the broker: " + *why + "; give --station");
        }
    }
    return options;
}

std::string StationOf(const CliOptions& options) {
    // value_or evaluates its argument first, so the host's name is fetched on every call, even
    // when --station was given.
    return options.station.value_or(report::HostName());
}

}  // namespace kestrel::cli
