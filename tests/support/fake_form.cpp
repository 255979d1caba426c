// The fake discovery form of the device and window tests.
#include "tests/support/fake_form.h"

#include <gtest/gtest.h>

#include "engine/constants.h"

namespace kestrel::testing {

std::vector<DeviceEntry> FakeForm::ListDevices(std::string_view interfaceClass) {
    EXPECT_EQ(interfaceClass, DEVICE_INTERFACE_CLASS);
    ++findCalls;
    std::vector<DeviceEntry> entries;
    for (int device = 0; device < count; ++device) {
        if (unplugged.contains(device)) {
            continue;
        }
        const std::string port = onPorts ? name + "-" + std::to_string(device) : "";
        entries.push_back({"fake", Path(device), port, ""});
    }
    return entries;
}

ProbeResult FakeForm::Probe(const std::string& devicePath) {
    probed.push_back(devicePath);
    if (failingProbe && devicePath == Path(*failingProbe)) {
        return ProbeFailure{advice};
    }
    return {};
}

std::string FakeForm::Path(int device) const {
    return name + "/d" + std::to_string(device);
}

}  // namespace kestrel::testing
