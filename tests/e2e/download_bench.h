// A bench for end-to-end downloads: image files, simulated devices in a device root, discovery
// over the file form, and real download threads at a small pace.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device/device_access.h"
#include "engine/device_record.h"
#include "engine/download_threads.h"
#include "engine/real_pacer.h"
#include "sim/simulated_devices.h"
#include "tests/support/event_log.h"
#include "tests/support/recording_owner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace kestrel::e2e {

using testing::Bytes;

// Scales every pause of host and devices alike.
inline constexpr double PACE = 0.01;

class DownloadBench {
public:
    // Starts the simulated devices (pace and out folder are the bench's).
    explicit DownloadBench(sim::SimulatorOptions options);
    ~DownloadBench();

    // Writes an image file and returns its path.
    std::string Image(const std::string& name, const Bytes& bytes);
    // The path an image would have, for one that is never written.
    std::string ImagePath(const std::string& name) const;
    void SetSlots(const std::vector<std::string>& paths);

    // Discovery into the bench's records, each then filled as the Download command does.
    int Discover();
    void StartDownloads();
    // Waits until every download has returned; fails the test if that takes unreasonably long.
    void WaitForDownloads();
    // Waits until record d shows state; fails the test if it never does.
    void WaitForState(int device, std::int32_t state);
    // Waits until device d's simulator has logged count groups: it reads in a thread of its own,
    // so the host may be done with a group before the device is.
    void WaitForLoggedGroups(int device, std::size_t count);
    void StopDownloads();

    std::int32_t State(int device) const { return m_records[device].LoadState(); }
    const std::string& DevicePath(int device) const { return m_records[device].devicePath; }
    // What device d kept under the name it gives received files (empty when there is none).
    Bytes Received(int device, const std::string& fileName) const;
    std::vector<std::string> ReceivedNames(int device) const;
    std::vector<nlohmann::json> Log(int device) const;
    // The replies in device d's log, in order ("" for a group that got none).
    std::vector<std::string> Replies(int device) const;
    std::vector<std::string> Boxes() const;

private:
    // Where device d's simulator keeps what it received, and its log.
    std::filesystem::path ReceivedFolder(int device) const;

    testing::TempDir m_temp;
    testing::EventLog m_events;
    testing::RecordingOwner m_owner;
    std::unique_ptr<sim::SimulatedDevices> m_devices;
    DeviceAccess m_access;
    RealPacer m_pacer;
    std::array<DeviceRecord, MAX_DEVICES> m_records;
    int m_found = 0;
    DownloadThreads m_threads;
};

// A BIN image with records of pattern bytes at the given addresses and sizes.
Bytes BinImage(std::uint32_t start,
               const std::vector<std::pair<std::uint32_t, std::size_t>>& records,
               std::uint8_t seed);

}  // namespace kestrel::e2e
