// Strict parsing: a number must be all digits and in range, an unknown option is an error.
#include "sim/devsim_options.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "engine/pace_range.h"

namespace kestrel::sim {

const char* const DEVSIM_USAGE =
    "Usage: kestrel-devsim --device-root DIR [options]\n"
    "Simulated devices for Kestrel's file form: DIR/00873fdf-61a8-11d1-aa5e-00c04fb1728b/devK\n"
    "with the FIFOs PIPE01 and PIPE00, served download after download until interrupted.\n"
    "\n"
    "  --device-root DIR   where the devices appear (made if missing)\n"
    "  --count N           number of devices, 1 to 32 (default 1)\n"
    "  --out DIR           keep what device K receives in DIR/devK: NN_NAME per file group,\n"
    "                      NN_chain.lst.M_REGION per listed image, and log.jsonl\n"
    "  --program-ms MS     programming time before each reply (default 200)\n"
    "  --pace F            scale the simulator's own waits by F, above 0 and at most 1000\n"
    "                      (default 1)\n"
    "  --nak K             answer \"NAK\" to file group K (0-based) of every download\n"
    "  --split-reply       send each reply in two pieces, 1.5 s apart\n"
    "  --garbage-reply     send stray bytes before each reply\n"
    "  --silent            never answer\n"
    "  --vanish-after B    vanish (close the pipes, remove the device) after B data bytes\n"
    "  --help              show this text\n";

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
        if (name == "--help" || name == "-h") {
            command.help = true;
        } else if (name == "--split-reply") {
            good = flag(options.faults.splitReply);
        } else if (name == "--garbage-reply") {
            good = flag(options.faults.garbageReply);
        } else if (name == "--silent") {
            good = flag(options.faults.silent);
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
    if (!command.help && command.deviceRoot.empty()) {
        return {std::nullopt, "--device-root DIR is required"};
    }
    return {command, ""};
}

}  // namespace kestrel::sim
