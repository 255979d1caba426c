// A discovery form whose devices, probe results and pipes are made up: it lists a set number of
// devices, notes what it was asked, and links them to a fake link backend.
#pragma once

#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "device/discovery_form.h"
#include "tests/support/event_log.h"
#include "tests/support/fake_link_backend.h"

namespace kestrel::testing {

// Device d of a form named name is name/d<d>; on ports, it is on port name-<d>.
class FakeForm final : public DiscoveryForm {
public:
    explicit FakeForm(std::string formName = "fake", int devices = 1)
        : name(std::move(formName)), count(devices) {}

    std::vector<DeviceEntry> ListDevices(std::string_view interfaceClass) override;
    ProbeResult Probe(const std::string& devicePath) override;
    LinkBackend& Links() override { return links; }

    std::string Path(int device) const;

    const std::string name;
    // How many devices are attached now: devices 0 to count - 1 but the unplugged ones.
    int count;
    std::set<int> unplugged;
    // The devices carry a USB port path.
    bool onPorts = false;
    // The device whose probe fails, with this advice.
    std::optional<int> failingProbe;
    std::string advice;

    int findCalls = 0;
    std::vector<std::string> probed;
    // What the form's links were asked.
    EventLog log;
    // Requested when a read finds the links' script run out.
    std::stop_source linkStop;
    FakeLinkBackend links{log, linkStop};
};

}  // namespace kestrel::testing
