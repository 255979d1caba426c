// --wait: hold the start until enough devices are attached, or the time is up.
#pragma once

#include <chrono>
#include <functional>

#include "cli/console.h"
#include "cli/signal_watch.h"
#include "report/run_clock.h"

namespace kestrel::cli {

// How a wait for devices ended.
enum class DeviceWaitEnd { Attached, TimedOut, Interrupted };

// countDevices lists the attached devices (without probing them). Says on the console what it
// waits for; a time that is up is the caller's to tell.
DeviceWaitEnd WaitForDevices(const std::function<int()>& countDevices, int wanted,
                             std::chrono::milliseconds timeout, SignalWatch& signals,
                             Console& console, const report::RunClock& clock);

}  // namespace kestrel::cli
