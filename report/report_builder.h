// The steps both front ends take to fill a run's report, so that the window's run log and
// kestrel-cli's --json say the same of the same run.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/discovery_form.h"
#include "engine/constants.h"
#include "engine/device_record.h"
#include "engine/image_slot.h"
#include "report/counting_link_backend.h"
#include "report/exit_status.h"
#include "report/report.h"
#include "report/run_log.h"

namespace kestrel::report {

// The report of a run that program begins now, paced and limited as the run is.
RunReport BeginReport(std::string_view program, double pace,
                      std::optional<double> replyTimeoutSeconds);

// A device given a row of its own.
struct RowDevice {
    int row = 0;
    DeviceEntry device;
    // The place it is on; empty until it is named.
    std::string place;
};

// The devices that discovery stored in records 0..found-1, each with its form and port as listed,
// in rows 0..found-1.
std::vector<RowDevice> DevicesInRecordOrder(const std::array<DeviceRecord, MAX_DEVICES>& records,
                                            int found, const std::vector<DeviceEntry>& listed);

// Enters the devices into the log on their rows and places, and counts the devices listed and
// taken.
void AddDevices(RunReport& report, RunLog& log, const std::vector<RowDevice>& devices,
                int listedCount);

// Once every download thread has returned: each logged device's verdict, last text and bytes
// sent. True when every device was written.
bool JudgeDevices(RunReport& report, const RunLog& log,
                  const std::array<DeviceRecord, MAX_DEVICES>& records, const ImageSlots& slots,
                  const ByteCounts& bytesWritten);

// How the run ended: its end, its length, the lines of no device row and its exit status
// (stopSignal as ExitStatus takes it).
void EndReport(RunReport& report, const RunLog& log, RunOutcome outcome, int stopSignal);

}  // namespace kestrel::report
