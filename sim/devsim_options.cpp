// Strict parsing: a number must be all digits and in range, an unknown option is an error.
#include "sim/devsim_options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/constants.h"
#include "engine/pace_range.h"
#include "engine/spelled_number.h"

namespace kestrel::sim {

namespace {

constexpr std::string_view USAGE =
    "Usage: kestrel-devsim --device-root DIR [options]\n"
    "       kestrel-devsim --gadget [options]\n"
    "       kestrel-devsim --make-samples DIR\n"
    "Simulated devices for Kestrel's file form: DIR/00873fdf-61a8-11d1-aa5e-00c04fb1728b/devK\n"
    "with the FIFOs PIPE01 and PIPE00, served download after download until interrupted.\n"
    "With --gadget, real USB devices instead: one USB gadget per device (configfs + FunctionFS)\n"
    "on the first N USB device controllers, with a bulk IN (PIPE00) and a bulk OUT (PIPE01)\n"
    "endpoint. Needs root, configfs at /sys/kernel/config, the modules libcomposite and usb_f_fs,\n"
    "and device controllers (dummy_hcd for tests; on a board with a USB device port, its port:\n"
    "the board then is a test device for a real bench).\n"
    "\n"
    "  --device-root DIR   where the devices appear (made if missing)\n"
    "  --gadget            serve the devices as USB gadgets\n"
    "  --vendor-id HEX     the gadgets' vendor id (default 1209)\n"
    "  --product-id HEX    the gadgets' product id (default 0001)\n"
    "  --first-controller K  start at device controller K (0-based, default 0)\n"
    "  --swap-endpoints    list bulk OUT before bulk IN: a device the host must refuse\n"
    "  --count N           number of devices, 1 to 32 (default 1)\n"
    "  --arrive-every S    the devices arrive one at a time: the first at start, then one every\n"
    "                      S seconds (above 0, at most 86400) while fewer than N are there; a\n"
    "                      gadget arrives by being bound to its controller\n"
    "  --leave-after-download  remove a device once its download has ended: its last reply\n"
    "                      sent, or the host gone after a byte of it (it closed the stream; for\n"
    "                      a gadget, it reset the device). A gadget leaves by being unbound (an\n"
    "                      unplug). With --arrive-every a new device (the next devK) arrives in\n"
    "                      its place at a later tick; a gadget is bound again on the same\n"
    "                      controller, and the host sees a new attachment (a new address)\n"
    "  --out DIR           keep what device K receives in DIR/devK: NN_NAME per file group,\n"
    "                      NN_chain.lst.M_REGION per listed image, and log.jsonl\n"
    "  --program-ms MS     programming time before each reply (default 200)\n"
    "  --pace F            scale the simulator's own waits by F, above 0 and at most 1000\n"
    "                      (default 1)\n"
    "  --nak K             answer \"NAK\" to file group K (0-based) of every download\n"
    "  --split-reply       send each reply in two pieces, 1.5 s apart\n"
    "  --garbage-reply     send stray bytes before each reply\n"
    "  --silent            never answer\n"
    "  --vanish-after B    vanish (close the pipes, remove the device; a gadget is unbound: an\n"
    "                      unplug) after B data bytes\n"
    "  --make-samples DIR  write sample images into DIR (made if missing) and end: a plain image,\n"
    "                      a package and a chain list with the BIN images it names; their paths\n"
    "                      are printed in slot order. Takes no other option\n"
    "  --help              show this text\n"
    "  --version           show the program's name and version\n";

static_assert(USAGE.find(DEVSIM_NAME) != USAGE.npos);
static_assert(USAGE.find(DEVICE_INTERFACE_CLASS) != USAGE.npos);
static_assert(USAGE.find(PIPE_OUT_NAME) != USAGE.npos && USAGE.find(PIPE_IN_NAME) != USAGE.npos);
static_assert(SpellsRange(USAGE, 1, MAX_SIMULATED_DEVICES));
static_assert(SpellsNumber(USAGE, static_cast<std::uint64_t>(MAX_ARRIVAL_SECONDS)));
static_assert(SpellsNumber(USAGE, static_cast<std::uint64_t>(MAX_PACE)));

}  // namespace

const char* const DEVSIM_USAGE = USAGE.data();

namespace {

template <typename Number>
std::optional<Number> ParseNumber(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Four hex digits at most, "0x" allowed.
std::optional<std::uint16_t> ParseUsbId(std::string text) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.erase(0, 2);
    }
    std::uint16_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || text.size() > 4 || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Reads name's value into field when it is a number in [low, high]; otherwise what is wrong.
template <typename Number>
std::string TakeNumber(const std::string& name, const std::optional<std::string>& text, Number low,
                       Number high, Number& field) {
    if (!text) {
        return name + " needs a value";
    }
    const auto number = ParseNumber<Number>(*text);
    if (!number) {
        return name + ": '" + *text + "' is not a number";
    }
    if (*number < low || *number > high) {
        return name + " takes " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
               *text;
    }
    field = *number;
    return {};
}

}  // namespace

DevsimParse ParseDevsimArguments(const std::vector<std::string>& arguments) {
    DevsimCommand command;
    SimulatorOptions& options = command.options;
    std::string gadgetOnly;  // the last option given that only a gadget takes
    std::string served;      // the last option given that concerns devices served
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) {
                return inlineValue;
            }
            if (i + 1 < arguments.size()) {
                return arguments[++i];
            }
            return std::nullopt;
        };
        const auto flag = [&](bool& field) {
            field = true;
            return !inlineValue;
        };
        bool good = true;
        std::string wrong;
        if (name != "--help" && name != "-h" && name != "--version" && name != "--make-samples") {
            served = name;
        }
        if (name == "--help" || name == "-h") {
            command.help = true;
        } else if (name == "--version") {
            command.version = true;
        } else if (name == "--make-samples") {
            const auto text = value();
            good = text && !text->empty();
            command.samplesFolder = text;
        } else if (name == "--split-reply") {
            good = flag(options.faults.splitReply);
        } else if (name == "--garbage-reply") {
            good = flag(options.faults.garbageReply);
        } else if (name == "--silent") {
            good = flag(options.faults.silent);
        } else if (name == "--leave-after-download") {
            good = flag(options.leaveAfterDownload);
        } else if (name == "--gadget") {
            good = flag(command.asGadgets);
        } else if (name == "--swap-endpoints") {
            good = !inlineValue;
            command.gadget.endpointOrder = EndpointOrder::OutFirst;
            gadgetOnly = name;
        } else if (name == "--vendor-id" || name == "--product-id") {
            const auto id = ParseUsbId(value().value_or(""));
            good = id.has_value();
            (name == "--vendor-id" ? command.gadget.vendorId : command.gadget.productId) =
                id.value_or(0);
            gadgetOnly = name;
        } else if (name == "--first-controller") {
            const auto number = ParseNumber<int>(value().value_or(""));
            good = number && *number >= 0;
            command.gadget.firstController = number.value_or(0);
            gadgetOnly = name;
        } else if (name == "--device-root") {
            const auto text = value();
            good = text && !text->empty();
            command.deviceRoot = text.value_or("");
        } else if (name == "--out") {
            const auto text = value();
            good = text && !text->empty();
            options.outDir = text;
        } else if (name == "--count") {
            wrong = TakeNumber(name, value(), 1, MAX_SIMULATED_DEVICES, options.count);
        } else if (name == "--nak") {
            int group = 0;
            wrong = TakeNumber(name, value(), 0, std::numeric_limits<int>::max(), group);
            options.faults.nakGroup = group;
        } else if (name == "--vanish-after") {
            std::uint64_t bytes = 0;
            wrong = TakeNumber(name, value(), std::uint64_t{0},
                               std::numeric_limits<std::uint64_t>::max(), bytes);
            options.faults.vanishAfter = bytes;
        } else if (name == "--program-ms") {
            wrong =
                TakeNumber(name, value(), 0, std::numeric_limits<int>::max(), options.programMs);
        } else if (name == "--arrive-every") {
            const auto text = value();
            const auto seconds = ParseNumber<double>(text.value_or(""));
            if (!text) {
                wrong = "--arrive-every needs a value";
            } else if (!seconds) {
                wrong = "--arrive-every: '" + *text + "' is not a number";
            } else if (!std::isfinite(*seconds) || *seconds <= 0 ||
                       *seconds > MAX_ARRIVAL_SECONDS) {
                wrong = "--arrive-every takes seconds above 0 and at most " +
                        std::to_string(static_cast<int>(MAX_ARRIVAL_SECONDS));
            }
            options.arriveEvery = std::chrono::duration<double>(seconds.value_or(0));
        } else if (name == "--pace") {
            const auto text = value();
            const auto number = ParseNumber<double>(text.value_or(""));
            good = number && IsPaceAllowed(*number);
            if (text && !number) {
                wrong = "--pace: '" + *text + "' is not a number";
            } else if (!good) {
                wrong = "--pace takes " + std::string(PACE_RANGE_TEXT);
            }
            options.pace = number.value_or(0);
        } else {
            return {std::nullopt, "unknown option: " + arguments[i]};
        }
        if (!wrong.empty()) {
            return {std::nullopt, wrong};
        }
        if (!good) {
            return {std::nullopt, "bad or missing value for " + name};
        }
    }
    if (command.help || command.version) {
        return {command, ""};
    }
    if (command.samplesFolder) {
        if (!served.empty()) {
            return {std::nullopt, "--make-samples takes no other option, not " + served};
        }
        return {command, ""};
    }
    if (command.asGadgets && !command.deviceRoot.empty()) {
        return {std::nullopt, "--gadget and --device-root exclude each other"};
    }
    if (!command.asGadgets && command.deviceRoot.empty()) {
        return {std::nullopt, "--device-root DIR (or --gadget) is required"};
    }
    if (!command.asGadgets && !gadgetOnly.empty()) {
        return {std::nullopt, gadgetOnly + " needs --gadget"};
    }
    return {command, ""};
}

}  // namespace kestrel::sim
