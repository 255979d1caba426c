// The help text: a table of options, each wrapped beside its name as a terminal shows it.
#include "sim/devsim_usage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string_view>
#include <vector>

#include "engine/constants.h"
#include "engine/pace_range.h"
#include "sim/gadget_devices.h"
#include "sim/simulated_devices.h"

namespace kestrel::sim {

namespace {

constexpr std::string_view INTRODUCTION =
    "Usage: kestrel-devsim --device-root DIR [options]\n"
    "       kestrel-devsim --gadget [options]\n"
    "       kestrel-devsim --make-samples DIR\n"
    "Simulated devices for Kestrel's file form: DIR/00873fdf-61a8-11d1-aa5e-00c04fb1728b/devK\n"
    "with the FIFOs PIPE01 and PIPE00, served download after download until interrupted.\n"
    "With --gadget, real USB devices instead: one USB gadget per device (configfs + FunctionFS)\n"
    "on the first N USB device controllers, with a bulk IN (PIPE00) and a bulk OUT (PIPE01)\n"
    "endpoint. Needs root, configfs at /sys/kernel/config, the modules libcomposite and usb_f_fs,\n"
    "and device controllers (dummy_hcd for tests; on a board with a USB device port, its port:\n"
    "the board then is a test device for a real bench).\n";
static_assert(INTRODUCTION.find(DEVICE_INTERFACE_CLASS) != INTRODUCTION.npos);
static_assert(INTRODUCTION.find(PIPE_OUT_NAME) != INTRODUCTION.npos &&
              INTRODUCTION.find(PIPE_IN_NAME) != INTRODUCTION.npos);

// Where an option's help begins, and the width it wraps at.
constexpr std::size_t HELP_COLUMN = 22;
constexpr std::size_t LINE_WIDTH = 80;

struct OptionHelp {
    std::string_view option;
    std::string help;
};

// A USB id as lsusb and the udev rule write it: four hex digits.
std::string UsbIdText(std::uint16_t id) {
    std::array<char, 4> digits{'0', '0', '0', '0'};
    std::array<char, 4> written{};
    const auto end = std::to_chars(written.data(), written.data() + written.size(), id, 16).ptr;
    const auto length = static_cast<std::size_t>(end - written.data());
    std::copy(written.data(), end, digits.data() + digits.size() - length);
    return std::string(digits.data(), digits.size());
}

std::string InParentheses(std::string_view text) {
    std::string parenthesized = "(";
    parenthesized.append(text);
    parenthesized.append(")");
    return parenthesized;
}

std::string Default(double value) {
    return "default " + NumberText(value);
}

std::vector<OptionHelp> Options() {
    const SimulatorOptions simulator;
    const GadgetOptions gadget;
    const std::string paceRange = RangeText(PACE_RANGE) + "; " + Default(simulator.pace);
    return {
        {"--device-root DIR", "where the devices appear (made if missing)"},
        {"--gadget", "serve the devices as USB gadgets"},
        {"--vendor-id HEX",
         "the gadgets' vendor id " + InParentheses("default " + UsbIdText(gadget.vendorId))},
        {"--product-id HEX",
         "the gadgets' product id " + InParentheses("default " + UsbIdText(gadget.productId))},
        {"--first-controller K",
         "start at device controller K " +
             InParentheses("counted from 0; " + Default(gadget.firstController))},
        {"--swap-endpoints", "list bulk OUT before bulk IN: a device the host must refuse"},
        {"--count N", "number of devices " + InParentheses(RangeText(SIMULATED_COUNT_RANGE) + "; " +
                                                           Default(simulator.count))},
        {"--arrive-every S",
         "the devices arrive one at a time: the first at start, then one every S seconds " +
             InParentheses(RangeText(ARRIVAL_SECONDS_RANGE)) +
             " while fewer than N are there; a gadget arrives by being bound to its controller"},
        {"--leave-after-download",
         "remove a device once its download has ended: its last reply sent, or the host gone "
         "after a byte of it (it closed the stream; for a gadget, it reset the device). A gadget "
         "leaves by being unbound (an unplug). With --arrive-every a new device (the next devK) "
         "arrives in its place at a later tick; a gadget is bound again on the same controller, "
         "and the host sees a new attachment (a new address)"},
        {"--out DIR",
         "keep what device K receives in DIR/devK: NN_NAME per file group, NN_chain.lst.M_REGION "
         "per listed image, and log.jsonl"},
        {"--program-ms MS",
         "programming time before each reply " + InParentheses(Default(simulator.programMs))},
        {"--pace F", "scale the simulator's own waits by F " + InParentheses(paceRange)},
        {"--nak K", "answer \"NAK\" to file group K (counted from 0) of every download"},
        {"--split-reply", "send each reply in two pieces, " +
                              NumberText(std::chrono::duration<double>(REPLY_PIECE_GAP).count()) +
                              " s apart"},
        {"--garbage-reply", "send stray bytes before each reply"},
        {"--silent", "never answer"},
        {"--vanish-after B",
         "vanish (close the pipes, remove the device; a gadget is unbound: an unplug) after B "
         "data bytes"},
        {"--make-samples DIR",
         "write sample images into DIR (made if missing) and end: a plain image, a package and a "
         "chain list with the BIN images it names; their paths are printed in slot order. Takes "
         "no other option"},
        {"-h, --help", "show this text"},
        {"--version", "show the program's name and version"},
    };
}

// "  OPTION  help…", the help in words wrapped at LINE_WIDTH from HELP_COLUMN on; an option that
// reaches the column starts its help two spaces after it.
void WriteOption(std::string& text, const OptionHelp& entry) {
    std::string line = "  ";
    line.append(entry.option);
    line.append(line.size() + 2 > HELP_COLUMN ? 2 : HELP_COLUMN - line.size(), ' ');
    bool lineHasWord = false;
    std::istringstream words(entry.help);
    for (std::string word; words >> word;) {
        if (lineHasWord && line.size() + 1 + word.size() > LINE_WIDTH) {
            text.append(line).append("\n");
            line.assign(HELP_COLUMN, ' ');
            lineHasWord = false;
        }
        if (lineHasWord) {
            line.append(" ");
        }
        line.append(word);
        lineHasWord = true;
    }
    text.append(line).append("\n");
}

}  // namespace

std::string DevsimUsage() {
    std::string text(INTRODUCTION);
    text.append("\n");
    for (const OptionHelp& entry : Options()) {
        WriteOption(text, entry);
    }
    return text;
}

}  // namespace kestrel::sim
