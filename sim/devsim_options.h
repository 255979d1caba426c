// The command line of kestrel-devsim.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct DevsimParse {
    std::optional<DevsimCommand> command;
    std::string error;  // set when command is not
};

// arguments without the program name. "--name value" and "--name=value" are both taken.
DevsimParse ParseDevsimArguments(const std::vector<std::string>& arguments);

}  // namespace kestrel::sim
