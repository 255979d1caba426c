// Strict parsing: a number must be all digits and in range, an unknown option is an error.
#include "sim/devsim_options.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "engine/pace_range.h"

namespace kestrel::sim {

namespace {

// from_chars ignores the locale and takes neither leading spaces nor a plus sign. Comparing stop
// with end refuses a partly read text: "12x" as an int stops at the x. A value too large for
// Number is an error as well. A double may still come back as infinity or NaN, so callers check
// for that themselves.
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
    // from_chars does not take the prefix even in base 16: "0x1209" would read as 0 and stop at
    // the x. A bare "0x" becomes empty and is refused below.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.erase(0, 2);
    }
    std::uint16_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    // The length limit matters for leading zeros: "00001" fits 16 bits but is refused.
    if (text.empty() || text.size() > 4 || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// name's value when it is a number; otherwise what is wrong.
template <typename Number>
Expected<Number, std::string> TakeNumber(const std::string& name,
                                         const std::optional<std::string>& text) {
    if (!text) {
        return name + " needs a value";
    }
    const auto number = ParseNumber<Number>(*text);
    if (!number) {
        return name + ": '" + *text + "' is not a number";
    }
    return *number;
}

// The same, for a number that must also be in range.
template <typename Number>
Expected<Number, std::string> TakeNumberIn(const std::string& name,
                                           const std::optional<std::string>& text,
                                           const NumberRange& range) {
    const auto number = TakeNumber<Number>(name, text);
    if (number && !range.Contains(static_cast<double>(*number))) {
        return name + " takes " + RangeText(range) + ", not " + *text;
    }
    return number;
}

// Any int from 0: a file group or a time counted from nothing.
constexpr NumberRange FROM_ZERO{0, std::numeric_limits<int>::max()};

}  // namespace

Expected<DevsimCommand, DevsimRefusal> ParseDevsimArguments(
    const std::vector<std::string>& arguments) {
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
            const auto count = TakeNumberIn<int>(name, value(), SIMULATED_COUNT_RANGE);
            if (!count) {
                return DevsimRefusal{count.error()};
            }
            options.count = *count;
        } else if (name == "--nak") {
            const auto group = TakeNumberIn<int>(name, value(), FROM_ZERO);
            if (!group) {
                return DevsimRefusal{group.error()};
            }
            options.faults.nakGroup = *group;
        } else if (name == "--vanish-after") {
            const auto bytes = TakeNumber<std::uint64_t>(name, value());
            if (!bytes) {
                return DevsimRefusal{bytes.error()};
            }
            options.faults.vanishAfter = *bytes;
        } else if (name == "--program-ms") {
            const auto milliseconds = TakeNumberIn<int>(name, value(), FROM_ZERO);
            if (!milliseconds) {
                return DevsimRefusal{milliseconds.error()};
            }
            options.programMs = *milliseconds;
        } else if (name == "--arrive-every") {
            const auto text = value();
            const auto seconds = ParseNumber<double>(text.value_or(""));
            if (!text) {
                wrong = "--arrive-every needs a value";
            } else if (!seconds) {
                wrong = "--arrive-every: '" + *text + "' is not a number";
            } else if (!ARRIVAL_SECONDS_RANGE.Contains(*seconds)) {
                wrong = "--arrive-every takes seconds " + RangeText(ARRIVAL_SECONDS_RANGE);
            }
            options.arriveEvery = std::chrono::duration<double>(seconds.value_or(0));
        } else if (name == "--pace") {
            const auto text = value();
            const auto number = ParseNumber<double>(text.value_or(""));
            good = number && PACE_RANGE.Contains(*number);
            if (text && !number) {
                wrong = "--pace: '" + *text + "' is not a number";
            } else if (!good) {
                wrong = "--pace takes a factor " + RangeText(PACE_RANGE);
            }
            options.pace = number.value_or(0);
        } else {
            return DevsimRefusal{"unknown option: " + arguments[i]};
        }
        if (!wrong.empty()) {
            return DevsimRefusal{wrong};
        }
        if (!good) {
            return DevsimRefusal{"bad or missing value for " + name};
        }
    }
    if (command.help || command.version) {
        return command;
    }
    if (command.samplesFolder) {
        if (!served.empty()) {
            return DevsimRefusal{"--make-samples takes no other option, not " + served};
        }
        return command;
    }
    if (command.asGadgets && !command.deviceRoot.empty()) {
        return DevsimRefusal{"--gadget and --device-root exclude each other"};
    }
    if (!command.asGadgets && command.deviceRoot.empty()) {
        return DevsimRefusal{"--device-root DIR (or --gadget) is required"};
    }
    if (!command.asGadgets && !gadgetOnly.empty()) {
        return DevsimRefusal{gadgetOnly + " needs --gadget"};
    }
    return command;
}

}  // namespace kestrel::sim
