// The arrival ticks: from the start, one each interval, so that arrivals keep their pace however
// long a device takes to come.
#include "sim/device_arrivals.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/caught_reason.h"

namespace kestrel::sim {

namespace {

void Tick(std::stop_token stop, std::chrono::steady_clock::duration interval, int count,
          ArrivingDevices& devices, const DeviceNotice& notice) {
    std::mutex tickMutex;
    std::condition_variable_any tick;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        next += interval;
        std::unique_lock lock(tickMutex);
        if (tick.wait_until(lock, stop, next, [] { return false; }) || stop.stop_requested()) {
            return;
        }
        if (devices.Present() >= count) {
            continue;
        }
        const auto arrived = devices.Arrive();
        if (notice) {
            notice(arrived ? ArrivedNotice(arrived->name) : arrived.error());
        }
    }
}

}  // namespace

void TellBrokeOff(const DeviceNotice& notice, const std::string& name) noexcept {
    try {
        if (notice) {
            notice(BrokeOffNotice(name, CaughtReason()));
        }
    } catch (...) {
        // Nobody can be told; the thread ends all the same.
    }
}

std::string ArrivedNotice(const std::string& name) {
    return "arrived " + name;
}

std::string LeftNotice(const std::string& name) {
    return "left " + name;
}

std::string BrokeOffNotice(const std::string& name, std::string_view reason) {
    return "broke off " + name + ": " + std::string(reason);
}

Expected<void, std::string> DeviceArrivals::Start(const SimulatorOptions& options,
                                                  ArrivingDevices& devices, DeviceNotice notice) {
    const int atStart = options.arriveEvery ? 1 : options.count;
    for (int device = 0; device < atStart; ++device) {
        if (const auto arrived = devices.Arrive(); !arrived) {
            return arrived.error();
        }
    }
    if (options.arriveEvery) {
        const auto interval =
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(*options.arriveEvery);
        m_ticks = std::jthread([interval, count = options.count, &devices,
                                notice = std::move(notice)](std::stop_token stop) {
            // Nothing is thrown across the thread: the line stops, and says why.
            try {
                Tick(stop, interval, count, devices, notice);
            } catch (...) {
                TellBrokeOff(notice, "arrivals");
            }
        });
    }
    return {};
}

void DeviceArrivals::Stop() {
    m_ticks = {};
}

}  // namespace kestrel::sim
