// The one line a watch prints for each unit as it ends: which device, how it went, what it got.
#pragma once

#include <string>

#include "report/device_report.h"

namespace kestrel::cli {

// "unit=3 port=1-1.3 serial=4F2A result=ok bytes=1048576 seconds=12.345", with
// failure="..." after a failed unit's; a value with a space, a quote, a backslash or a control
// character in it is quoted (\" and \\ inside, a control character or a byte that is no UTF-8 as
// \xNN), "-" stands for none.
std::string UnitLine(int unit, const report::DeviceReport& device);

}  // namespace kestrel::cli
