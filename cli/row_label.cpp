// The port is the one a port list matches, so that an operator can copy it into --ports.
#include "cli/row_label.h"

#include <fmt/format.h>

#include "cli/console.h"

namespace kestrel::cli {

// Turns what the run log holds on a row's port, serial number and place into a label, and puts
// that label in front of a text; an empty label makes the line fall back to the row number.
std::string RowLabel(const report::RunLog& log, int row) {
    const auto where = log.PortAndSerial(row);
    if (!where || where->first.empty()) {
        return where ? fmt::format("row {}", row) : std::string();
    }
    const auto& [port, serial] = *where;
    const std::string label =
        serial.empty() ? "port " + port : fmt::format("port {}, serial {}", port, serial);
    const std::string place = log.Place(row).value_or(port);
    // A place equal to the port would only repeat it: port dev3 at place dev3 stays "port dev3". A
    // missing place takes the port's value above and ends the same way.
    return place.empty() || place == port ? label : fmt::format("{} ({})", place, label);
}

std::string LabelledRowLine(double seconds, int row, std::string_view label,
                            std::string_view text) {
    return label.empty() ? RowLine(seconds, row, text) : LabelledLine(seconds, label, text);
}

std::string DeviceRowLine(const report::RunLog& log, int row, std::string_view text) {
    return LabelledRowLine(log.Clock().Seconds(), row, RowLabel(log, row), text);
}

}  // namespace kestrel::cli
