// How the simulated devices come and go, the same for the file form and the gadgets: all at start,
// or one at start and then one a tick while fewer than the count are there.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "engine/expected.h"
#include "sim/simulated_devices.h"

namespace kestrel::sim {

// A device that has just come, by the name its notices use: its folder, or its controller and
// serial number.
struct ArrivedDevice {
    std::string name;
};

// What a form does for the arrivals. Called on the thread of DeviceArrivals::Start for the devices
// of the start, then on the ticks' own thread.
class ArrivingDevices {
public:
    virtual ~ArrivingDevices() = default;
    // Drops the devices that have gone and counts the rest.
    virtual int Present() = 0;
    // Brings one more device; why not when it cannot come.
    virtual Expected<ArrivedDevice, std::string> Arrive() = 0;
};

// The texts that tell of a device that came at a tick or left after its download.
std::string ArrivedNotice(const std::string& name);
std::string LeftNotice(const std::string& name);
// A device whose server broke off on an error of the simulator's own, and has gone.
std::string BrokeOffNotice(const std::string& name, std::string_view reason);
// Inside the handler at a simulator thread's top: notice (if any) hears BrokeOffNotice.
void TellBrokeOff(const DeviceNotice& notice, const std::string& name) noexcept;

// Owns the ticks' thread; destroy it (or Stop it) before the devices it brings.
class DeviceArrivals {
public:
    DeviceArrivals() = default;
    ~DeviceArrivals() { Stop(); }
    DeviceArrivals(const DeviceArrivals&) = delete;
    DeviceArrivals& operator=(const DeviceArrivals&) = delete;

    // Brings the devices of the start: all options.count of them, or with options.arriveEvery the
    // first, and then one each interval from now while fewer than the count are there (a device
    // that has gone leaves room for one). Each arrival of a tick, or why it failed, goes to notice
    // (may be empty). Done, or why a device of the start could not come: nothing ticks then, and
    // the devices that came are the caller's to remove.
    Expected<void, std::string> Start(const SimulatorOptions& options, ArrivingDevices& devices,
                                      DeviceNotice notice);
    // Waits for a tick in progress to end; no device arrives after it. Safe to call again.
    void Stop();

private:
    std::jthread m_ticks;
};

}  // namespace kestrel::sim
