// Strict parsing: a number must be all digits and in range, an unknown option is an error.
#include "sim/devsim_options.h"

#include <charconv>
#include <cstdint>

namespace kestrel::sim {

const char* const DEVSIM_USAGE =
    "Usage: kestrel-devsim --device-root DIR [options]\n"
    "Simulated devices for Kestrel's file form: DIR/00873fdf-61a8-11d1-aa5e-00c04fb1728b/devK\n"
    "with the FIFOs PIPE01 and PIPE00, served download after download until interrupted.\n"
    "\n"
    "  --device-root DIR   where the devices appear (made if missing)\n"
    "  --count N           number of devices (default 1)\n"
    "  --out DIR           keep what device K receives in DIR/devK: NN_NAME per file group,\n"
    "                      NN_chain.lst.M_REGION per listed image, and log.jsonl\n"
    "  --program-ms MS     programming time before each reply (default 200)\n"
    "  --pace F            scale the simulator's own waits by F (default 1)\n"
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
            const auto number = ParseNumber<int>(value().value_or(""));
            good = number && *number >= 1;
            options.count = number.value_or(0);
        } else if (name == "--nak") {
            const auto number = ParseNumber<int>(value().value_or(""));
            good = number && *number >= 0;
            options.faults.nakGroup = number;
        } else if (name == "--vanish-after") {
            const auto number = ParseNumber<std::uint64_t>(value().value_or(""));
            good = number.has_value();
            options.faults.vanishAfter = number;
        } else if (name == "--program-ms") {
            const auto number = ParseNumber<int>(value().value_or(""));
            good = number && *number >= 0;
            options.programMs = number.value_or(0);
        } else if (name == "--pace") {
            const auto number = ParseNumber<double>(value().value_or(""));
            good = number && *number > 0;
            options.pace = number.value_or(0);
        } else {
            return {std::nullopt, "unknown option: " + arguments[i]};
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
