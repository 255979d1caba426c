// Words as key=value, so that a script reads a line without knowing its order.
#include "cli/unit_line.h"

#include <fmt/format.h>

#include <string_view>

#include "engine/name_field.h"

namespace kestrel::cli {

namespace {

// Quoted where it holds a space, a quote, a backslash or a byte a terminal would obey, which is
// written \xNN as ReadableBytes does: a name from a device never ends its line or begins another.
std::string Value(const std::string& text) {
    if (text.empty()) {
        return "-";
    }
    if (text.find_first_of(" \"\\") == std::string::npos && ReadableBytes(text) == text) {
        return text;
    }
    std::string quoted = "\"";
    std::string_view rest = text;
    for (;;) {
        const auto special = rest.find_first_of("\"\\");
        quoted += ReadableBytes(rest.substr(0, special));
        if (special == std::string_view::npos) {
            break;
        }
        quoted.push_back('\\');
        quoted.push_back(rest[special]);
        rest.remove_prefix(special + 1);
    }
    return quoted + '"';
}

}  // namespace

std::string UnitLine(int unit, const report::DeviceReport& device) {
    const report::DeviceRun& run = device.run;
    const std::string seconds = run.startSeconds && run.endSeconds
                                    ? fmt::format("{:.3f}", *run.endSeconds - *run.startSeconds)
                                    : std::string("-");
    std::string line = fmt::format("unit={} port={} serial={} result={} bytes={} seconds={}", unit,
                                   Value(run.port), Value(run.serial),
                                   device.verdict.ok ? "ok" : "FAILED", device.bytesSent, seconds);
    if (!device.verdict.ok) {
        line += " failure=" + Value(device.verdict.failure);
    }
    return line;
}

}  // namespace kestrel::cli
