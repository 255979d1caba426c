// How a device's lines name it: by the port the operator finds it on (and its serial number),
// since a row is only a place in the run, which a watch gives unit after unit.
#pragma once

#include <string>
#include <string_view>

#include "report/run_log.h"

namespace kestrel::cli {

// "port 1-1.3, serial 4F2A", "port dev3"; on a place the bench named, the place first:
// "A1 (port 1-1.3, serial 4F2A)"; "row 3" for a device without a port; "" for no row.
std::string RowLabel(const report::RunLog& log, int row);

// "[  12.345] port dev3: text" at seconds, by the row's label; "row 3" or the program's own line
// where the label is empty.
std::string LabelledRowLine(double seconds, int row, std::string_view label, std::string_view text);

// LabelledRowLine at the log's time, with the row's label.
std::string DeviceRowLine(const report::RunLog& log, int row, std::string_view text);

}  // namespace kestrel::cli
