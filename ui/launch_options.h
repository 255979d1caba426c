// The program's command line: a bench start, or the demo with simulated devices.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QStringList>

#include "device/port_list.h"
#include "engine/expected.h"
#include "publish/publish_options.h"
#include "report/exit_status.h"

namespace kestrel {

struct LaunchOptions {
    // Simulated devices to serve in a private device root, for the demo; none on a bench.
    std::optional<int> demoDevices;
    // Scales the protocol's pauses and the devices' programming time; the demo alone may set it.
    double pace = 1.0;
    // Simulated devices answer "NAK" to this file group (0-based); demo only.
    std::optional<int> demoNakGroup;
    // The demo's devices come one every so many seconds and leave after their download.
    std::optional<double> demoArriveEvery;
    // Download runs a hands-free line from the start.
    bool watch = false;
    // A device root whose devices the file form finds besides the USB devices (bench only).
    std::optional<std::string> deviceRoot;
    // Seconds a device may take to reply to a file before its download is stopped; none: no limit.
    std::optional<double> replyTimeoutSeconds;
    // Row N is the device on the N-th port; devices on other ports are left alone. None: every
    // device, in discovery order.
    std::optional<PortList> ports;
    // --station: the bench's name in its records, its topics and its outbox; none given: the
    // remembered one, else the host's name.
    std::optional<std::string> station;
    // The publishing options, when any of them is given (together they replace the remembered
    // ones).
    std::optional<publish::PublishOptionTexts> publish;
};

// What the window names the bench by and how it delivers its records to the line's broker.
struct WindowLine {
    // As given or remembered, which the bench file keeps.
    std::optional<std::string> stationOption;
    std::optional<publish::PublishOptionTexts> publishTexts;
    // The station's name (the host's when none is given), and the publishing when it is asked for.
    std::string station;
    std::optional<publish::PublishSettings> publish;
};

// The line of a station and publishing options, by kestrel-cli's rules; why not.
Expected<WindowLine, std::string> MakeWindowLine(
    std::optional<std::string> station, std::optional<publish::PublishOptionTexts> publishTexts);

// Why the program does not start: a text for the terminal (standard output when the outcome is
// Done: help and the version) and how the program ends.
struct LaunchRefusal {
    QString text;
    report::RunOutcome outcome = report::RunOutcome::UsageError;
};

// A port list for the window's rows: the bench's own rule, and a row for each port; why not.
Expected<PortList, std::string> WindowPortList(std::string_view text);

// arguments as QCoreApplication::arguments() gives them, the program first.
Expected<LaunchOptions, LaunchRefusal> ParseLaunchOptions(const QStringList& arguments);

}  // namespace kestrel
