// Whether a device was written: every announced file answered with "ACK", and why not otherwise.
#pragma once

#include <string>

#include "report/device_run.h"

namespace kestrel::report {

struct DeviceVerdict {
    bool ok = false;
    // Empty when ok.
    std::string failure;
};

// expectedGroups is the number of file groups the download announced; finalStateText the text of
// the state the record was left in.
DeviceVerdict JudgeDevice(const DeviceRun& run, int expectedGroups,
                          const std::string& finalStateText);

}  // namespace kestrel::report
