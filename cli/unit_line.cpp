// Words as key=value, so that a script reads a line without knowing its order.
#include "cli/unit_line.h"

#include <fmt/format.h>

namespace kestrel::cli {

namespace {

std::string Value(const std::string& text) {
    if (text.empty()) {
        return "-";
    }
    if (text.find_first_of(" \"\\") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char byte : text) {
        if (byte == '"' || byte == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(byte);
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
