// Reads and checks the command line; every refusal says what to change.
#include "launch_options.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <optional>
#include <type_traits>

#include "broker/broker_address.h"
#include "engine/constants.h"
#include "engine/device_count.h"
#include "engine/pace_range.h"
#include "engine/reply_timeout.h"
#include "engine/spelled_number.h"
#include "kestrel_version.h"
#include "program_name.h"
#include "publish/topic_names.h"
#include "report/unit_record.h"
#include "sim/simulated_devices.h"

namespace kestrel {

namespace {

// Turns the argument list into checked options, or into a refusal that carries a text and an exit
// status. Syntax comes first, then help, stray arguments and each option's value; the first
// problem found ends the work, so a refusal reports one mistake at a time. The --demo option is
// read before those that depend on it, because their checks look at whether demoDevices has been
// filled. Nothing is printed and the program is not ended here; both are left to the caller.
constexpr std::string_view DESCRIPTION =
    "Writes OS images into up to eight USB handheld devices at once.";
static_assert(SpellsCount(DESCRIPTION, MAX_DEVICES));

QString ProgramName() {
    return QString::fromUtf8(WINDOW_PROGRAM_NAME.data(),
                             static_cast<qsizetype>(WINDOW_PROGRAM_NAME.size()));
}

// A usage error as one line that names the program, as the other programs' errors do.
LaunchRefusal Refuse(const QString& text) {
    return {ProgramName() + ": " + text + " (--help shows the options)",
            report::RunOutcome::UsageError};
}

// What the program shows and ends well after: help, the version.
LaunchRefusal Shown(const QString& text) {
    return {text, report::RunOutcome::Done};
}

// The option's value as a number, read as Qt reads one; nullopt when it is none. Its range is the
// caller's rule.
template <typename Number>
std::optional<Number> NumberValue(const QCommandLineParser& parser,
                                  const QCommandLineOption& option) {
    bool isNumber = false;
    const QString text = parser.value(option);
    const Number value = [&] {
        if constexpr (std::is_integral_v<Number>) {
            return text.toInt(&isNumber);
        } else {
            return text.toDouble(&isNumber);
        }
    }();
    return isNumber ? std::optional<Number>(value) : std::nullopt;
}

QString Range(const NumberRange& range) {
    return QString::fromStdString(RangeText(range));
}

}  // namespace

Expected<PortList, std::string> WindowPortList(std::string_view text) {
    auto list = PortList::Parse(text);
    if (list && list->Ports().size() > static_cast<std::size_t>(MAX_DEVICES)) {
        return "it names " + std::to_string(list->Ports().size()) +
               " ports; the window has a row for " + std::to_string(MAX_DEVICES);
    }
    return list;
}

Expected<WindowLine, std::string> MakeWindowLine(
    std::optional<std::string> station, std::optional<publish::PublishOptionTexts> publishTexts) {
    WindowLine line{std::move(station), std::move(publishTexts), report::HostName(), std::nullopt};
    if (line.stationOption) {
        if (const auto why = publish::StationNameRefusal(*line.stationOption)) {
            return "--station '" + *line.stationOption + "': " + *why;
        }
        line.station = *line.stationOption;
    }
    if (line.publishTexts) {
        auto settings = publish::ParsePublishOptions(*line.publishTexts);
        if (!settings) {
            return settings.error();
        }
        line.publish = std::move(*settings);
    }
    if (line.publish && !line.stationOption) {
        if (const auto why = publish::StationNameRefusal(line.station)) {
            return "the host's name '" + line.station +
                   "' cannot name the bench on the broker: " + *why + "; give --station";
        }
    }
    return line;
}

Expected<LaunchOptions, LaunchRefusal> ParseLaunchOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(DESCRIPTION.data(), DESCRIPTION.size()));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the program's name and version."));
    const QCommandLineOption demo(
        QStringLiteral("demo"),
        QStringLiteral("Serve N simulated devices (%1) in a private folder and find only them; "
                       "sample images of every kind are in the slots.")
            .arg(Range(DEVICE_COUNT_RANGE)),
        QStringLiteral("N"));
    const QCommandLineOption pace(
        QStringLiteral("pace"),
        QStringLiteral("With --demo: scale every protocol pause by F (%1; default %2), for "
                       "example 0.1.")
            .arg(Range(PACE_RANGE), QString::fromStdString(NumberText(LaunchOptions{}.pace))),
        QStringLiteral("F"));
    const QCommandLineOption nakGroup(
        QStringLiteral("nak-group"),
        QStringLiteral(
            "With --demo: the simulated devices answer NAK to file group K (counted from 0)."),
        QStringLiteral("K"));
    const QCommandLineOption deviceRoot(
        QStringLiteral("device-root"),
        QStringLiteral("Also find the devices that expose their pipes as files under DIR."),
        QStringLiteral("DIR"));
    const QCommandLineOption replyTimeout(
        QStringLiteral("reply-timeout"),
        QStringLiteral("Stop a device whose reply to a file has not come, or that has taken no "
                       "data, after S seconds (%1; default: no limit).")
            .arg(Range(REPLY_TIMEOUT_RANGE)),
        QStringLiteral("S"));
    const QCommandLineOption ports(
        QStringLiteral("ports"),
        QStringLiteral("Row N is the device on the N-th of these ports (USB port paths as "
                       "kestrel-cli --list shows them, comma-separated, at most %1; file form: "
                       "the device folder's name), each NAME=PORT to name its place; devices on "
                       "other ports are left alone.")
            .arg(MAX_DEVICES),
        QStringLiteral("LIST"));
    const QCommandLineOption watch(
        QStringLiteral("watch"),
        QStringLiteral("Run a hands-free line: after Download, each device that is plugged in "
                       "is written on its row, until Stop watching."));
    const QCommandLineOption arriveEvery(
        QStringLiteral("arrive-every"),
        QStringLiteral("With --demo: the devices arrive one every S seconds (%1) and leave "
                       "after their download, as on a line.")
            .arg(Range(sim::ARRIVAL_SECONDS_RANGE)),
        QStringLiteral("S"));
    const QCommandLineOption station(
        QStringLiteral("station"),
        QStringLiteral("The bench's name in its records, its topics and its outbox (default: the "
                       "host's name); one topic level, without '/', '+' or '#'."),
        QStringLiteral("NAME"));
    const QCommandLineOption publishUrl(
        QStringLiteral("publish"),
        QStringLiteral("Deliver every record to the line's MQTT broker, mqtt://HOST[:PORT] "
                       "(default port %1) or mqtts://HOST[:PORT] (%2; certificate and host name "
                       "verified), at least once and in order; each is kept first in "
                       "$XDG_STATE_HOME/kestrel/STATION/outbox.jsonl.")
            .arg(MQTT_PORT)
            .arg(MQTTS_PORT),
        QStringLiteral("URL"));
    const QCommandLineOption publishUser(QStringLiteral("publish-user"),
                                         QStringLiteral("The broker login's user name."),
                                         QStringLiteral("NAME"));
    const QCommandLineOption publishPasswordFile(
        QStringLiteral("publish-password-file"),
        QStringLiteral("The broker login's password: the first line of FILE (never on the "
                       "command line; a file others can read is warned about)."),
        QStringLiteral("FILE"));
    const QCommandLineOption publishCa(
        QStringLiteral("publish-ca"),
        QStringLiteral("With mqtts://: also trust the CA certificates in FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption topicRoot(
        QStringLiteral("topic-root"),
        QStringLiteral("The root of the bench's topics (default: kestrel/STATION)."),
        QStringLiteral("T"));
    const QCommandLineOption publishLinger(
        QStringLiteral("publish-linger"),
        QStringLiteral("When the window closes, give the broker up to S seconds to take the "
                       "records still waiting (%1; default %2); what is left goes at the next "
                       "start.")
            .arg(Range(publish::LINGER_RANGE),
                 QString::fromStdString(NumberText(publish::DEFAULT_LINGER_SECONDS))),
        QStringLiteral("S"));
    parser.addOptions({help, version, demo, pace, nakGroup, deviceRoot, replyTimeout, ports, watch,
                       arriveEvery, station, publishUrl, publishUser, publishPasswordFile,
                       publishCa, topicRoot, publishLinger});

    if (!parser.parse(arguments)) {
        return Refuse(parser.errorText());
    }
    if (parser.isSet(help)) {
        // The usage line names the program as it was started, with or without an application.
        QString text = parser.helpText();
        text.replace(
            0, text.indexOf(u'\n'),
            QStringLiteral("Usage: %1 [options]").arg(QFileInfo(arguments.value(0)).fileName()));
        return Shown(text);
    }
    if (parser.isSet(version)) {
        return Shown(ProgramName() + " " + QStringLiteral(KESTREL_VERSION));
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Refuse(
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments()[0]));
    }
    LaunchOptions options;
    if (parser.isSet(demo)) {
        const auto count = NumberValue<int>(parser, demo);
        if (!count || !DEVICE_COUNT_RANGE.Contains(*count)) {
            return Refuse(QStringLiteral("--demo takes a number of devices, %1.")
                              .arg(Range(DEVICE_COUNT_RANGE)));
        }
        options.demoDevices = count;
    }
    if (parser.isSet(pace) || parser.isSet(nakGroup)) {
        if (!options.demoDevices) {
            return Refuse(
                QStringLiteral("--pace and --nak-group are for --demo only: real devices need "
                               "the protocol's own pauses."));
        }
    }
    options.watch = parser.isSet(watch);
    if (parser.isSet(arriveEvery)) {
        const auto seconds = NumberValue<double>(parser, arriveEvery);
        if (!options.demoDevices) {
            return Refuse(
                QStringLiteral("--arrive-every is for --demo only: real devices "
                               "arrive when they are plugged in."));
        }
        if (!seconds || !sim::ARRIVAL_SECONDS_RANGE.Contains(*seconds)) {
            return Refuse(QStringLiteral("--arrive-every takes seconds %1.")
                              .arg(Range(sim::ARRIVAL_SECONDS_RANGE)));
        }
        options.demoArriveEvery = seconds;
    }
    if (parser.isSet(pace)) {
        const auto factor = NumberValue<double>(parser, pace);
        if (!factor) {
            return Refuse(QStringLiteral("--pace takes a number, for example 0.1."));
        }
        if (!PACE_RANGE.Contains(*factor)) {
            return Refuse(QStringLiteral("--pace takes a factor %1, for example 0.1.")
                              .arg(Range(PACE_RANGE)));
        }
        options.pace = *factor;
    }
    if (parser.isSet(nakGroup)) {
        options.demoNakGroup = NumberValue<int>(parser, nakGroup);
        if (!options.demoNakGroup || *options.demoNakGroup < 0) {
            return Refuse(QStringLiteral("--nak-group takes a file group number, counted from 0."));
        }
    }
    if (parser.isSet(deviceRoot)) {
        if (options.demoDevices) {
            return Refuse(
                QStringLiteral("--device-root cannot be used with --demo, which makes "
                               "a device root of its own."));
        }
        options.deviceRoot = parser.value(deviceRoot).toStdString();
        if (options.deviceRoot->empty()) {
            return Refuse(QStringLiteral("--device-root takes a folder; the value is empty."));
        }
    }
    if (parser.isSet(replyTimeout)) {
        const auto seconds = NumberValue<double>(parser, replyTimeout);
        if (!seconds || !REPLY_TIMEOUT_RANGE.Contains(*seconds)) {
            return Refuse(QStringLiteral("--reply-timeout takes a number of seconds %1, for "
                                         "example 30.")
                              .arg(Range(REPLY_TIMEOUT_RANGE)));
        }
        options.replyTimeoutSeconds = seconds;
    }
    if (parser.isSet(ports)) {
        auto list = WindowPortList(parser.value(ports).toStdString());
        if (!list) {
            return Refuse(QStringLiteral("--ports: %1.").arg(QString::fromStdString(list.error())));
        }
        options.ports = std::move(*list);
    }
    if (parser.isSet(station)) {
        options.station = parser.value(station).toStdString();
    }
    publish::PublishOptionTexts texts;
    bool anyPublishing = false;
    for (const auto& [option, text] :
         {std::pair{&publishUrl, &texts.url}, std::pair{&publishUser, &texts.user},
          std::pair{&publishPasswordFile, &texts.passwordFile},
          std::pair{&publishCa, &texts.caFile}, std::pair{&topicRoot, &texts.topicRoot},
          std::pair{&publishLinger, &texts.linger}}) {
        if (parser.isSet(*option)) {
            *text = parser.value(*option).toStdString();
            anyPublishing = true;
        }
    }
    if (anyPublishing) {
        options.publish = std::move(texts);
    }
    // Checked as given; the remembered ones join them once the bench is read.
    if (const auto line = MakeWindowLine(options.station, options.publish); !line) {
        return Refuse(QString::fromStdString(line.error()));
    }
    return options;
}

}  // namespace kestrel
