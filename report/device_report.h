// One device's part of the run report, made alike for kestrel-cli and the window.
#pragma once

#include <cstdint>
#include <string>

#include "engine/device_record.h"
#include "engine/image_slot.h"
#include "engine/state_text.h"
#include "report/device_run.h"
#include "report/device_verdict.h"

namespace kestrel::report {

struct DeviceReport {
    DeviceRun run;
    DeviceVerdict verdict;
    // How the device's row ends (the first failure's text), and the text of the state the
    // download was left in (run.state).
    EndState endState;
    std::string lastStateText;
    std::uint64_t bytesSent = 0;
};

// The report of a device whose download thread has returned, from its run and its record;
// expectedGroups is the number of file groups the slots announce.
DeviceReport ReportDevice(const DeviceRun& run, const DeviceRecord& record, const ImageSlots& slots,
                          int expectedGroups, std::uint64_t bytesSent);

}  // namespace kestrel::report
