// The command line of kestrel-cli: what it asks for, parsed and checked.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/port_list.h"
#include "engine/expected.h"
#include "publish/publish_options.h"
#include "report/exit_status.h"

namespace kestrel::cli {

inline constexpr std::string_view PROGRAM_NAME = "kestrel-cli";

struct CliOptions {
    // One to five image files in slot order (none with list).
    std::vector<std::string> files;
    std::optional<std::string> deviceRoot;
    bool useUsb = true;
    // Take only the devices on these ports; none: every device.
    std::optional<PortList> ports;
    // Scales every protocol pause; > 0.
    double pace = 1.0;
    // Devices to wait for before starting, and for how long at most.
    std::optional<int> waitCount;
    double waitTimeoutSeconds = 60.0;
    // Seconds a device may stay in STATE_PROGRAMMING; none: wait without end.
    std::optional<double> replyTimeoutSeconds;
    // Where the JSON report goes (in a watch: where each unit's record is appended); "-" is
    // standard output.
    std::optional<std::string> jsonPath;
    bool list = false;
    // Only errors, warnings and the closing summary on standard error.
    bool quiet = false;
    // Download each device as it arrives, until stopped or unitCount units have ended.
    bool watch = false;
    std::optional<int> unitCount;
    // The bench's name in its records, topics and outbox; none: the host's name. One topic
    // level.
    std::optional<std::string> station;
    // Every record published to the line's broker (--publish and its options); none: no
    // publishing.
    std::optional<publish::PublishSettings> publish;
};

// The bench's name: --station's, else the host's.
std::string StationOf(const CliOptions& options);

// What to print instead of running, and how the program ends: help and the version (Done) go to
// standard output, a usage error to standard error.
struct CliRefusal {
    std::string message;
    report::RunOutcome outcome = report::RunOutcome::UsageError;

    bool ToStandardOutput() const { return outcome == report::RunOutcome::Done; }
};

// args holds the program's arguments without the program name.
Expected<CliOptions, CliRefusal> ParseCommandLine(std::span<const std::string> args);

}  // namespace kestrel::cli
