// The harness of one device download under test.
#include "tests/support/download_harness.h"

#include <gtest/gtest.h>

#include "engine/constants.h"
#include "engine/device_download.h"
#include "engine/device_link.h"

namespace kestrel::testing {

// Prepares the record of one device, passes it with the fakes to RunDeviceDownload, and lets a
// test request a stop from inside that run. Run blocks until the download ends, so the script and
// the stop hooks are set up before it. The destructor then reports what was left behind as
// non-fatal failures.
DownloadHarness::DownloadHarness(int device) {
    record.devicePath = "devices/" + std::to_string(device);
    FillRecord(record, device, owner);
}

DownloadHarness::~DownloadHarness() {
    EXPECT_EQ(links.OpenPipeCount(), 0u) << "pipes left open on " << record.devicePath;
    EXPECT_EQ(record.chainNames.load(), nullptr) << "name table held on " << record.devicePath;
}

std::string DownloadHarness::OutputPipe() const {
    return PipePath(record.devicePath, PIPE_OUT_NAME);
}

std::string DownloadHarness::InputPipe() const {
    return PipePath(record.devicePath, PIPE_IN_NAME);
}

DownloadServices DownloadHarness::Services() {
    return DownloadServices{links, pacer, stop.get_token(), &observer, *images};
}

void DownloadHarness::Run() {
    RunDeviceDownload(record, Services());
}

void DownloadHarness::StopAtPause(std::size_t number) {
    pacer.AtPause(number, [this] { stop.request_stop(); });
}

void DownloadHarness::StopDuringBox(std::size_t number) {
    owner.DuringBox(number, [this] { stop.request_stop(); });
}

ReadStep DownloadHarness::StopDuringRead() {
    // Only builds the step, which takes effect once the test puts it into the read script.
    return During(FailedRead(), [this] { stop.request_stop(); });
}

}  // namespace kestrel::testing
