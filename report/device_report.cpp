// A device's last words, judged once for both front ends.
#include "report/device_report.h"

namespace kestrel::report {

DeviceReport ReportDevice(const DeviceRun& run, const DeviceRecord& record, const ImageSlots& slots,
                          int expectedGroups, std::uint64_t bytesSent) {
    DeviceReport device;
    device.run = run;
    device.endState = DownloadEndState(run.state, record, slots, run.replyTimedOut);
    device.lastStateText = StateText(run.state, record, slots);
    device.verdict = JudgeDevice(run, expectedGroups, device.endState.text);
    device.bytesSent = bytesSent;
    return device;
}

}  // namespace kestrel::report
