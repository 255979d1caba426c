// The command line of kestrel-devsim.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expected.h"
#include "report/exit_status.h"
#include "sim/gadget_devices.h"
#include "sim/simulated_devices.h"

namespace kestrel::sim {

// The simulator's name, which begins its version line and every error it prints.
inline constexpr std::string_view DEVSIM_NAME = "kestrel-devsim";

struct DevsimCommand {
    bool help = false;
    bool version = false;
    // Write the sample images into this folder and end, instead of serving devices.
    std::optional<std::string> samplesFolder;
    std::string deviceRoot;
    // Serve the devices as USB gadgets instead of in a device root.
    bool asGadgets = false;
    GadgetOptions gadget;
    SimulatorOptions options;
};

// Why the command line cannot be run, and how the program ends then.
struct DevsimRefusal {
    std::string text;
    report::DevsimOutcome outcome = report::DevsimOutcome::UsageError;
};

// arguments without the program name. "--name value" and "--name=value" are both taken.
Expected<DevsimCommand, DevsimRefusal> ParseDevsimArguments(
    const std::vector<std::string>& arguments);

}  // namespace kestrel::sim
