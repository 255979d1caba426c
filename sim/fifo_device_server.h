// Serves one simulated device over the FIFOs of its folder, download after download, in a thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "posix/stop_wait.h"
#include "posix/unique_fd.h"
#include "sim/boot_loader.h"
#include "sim/device_folder.h"
#include "sim/device_session.h"
#include "sim/received_files.h"
#include "sim/simulated_devices.h"

namespace kestrel::sim {

// A download is what the host writes between opening "PIPE01" and closing it. The device keeps
// "PIPE01" open for reading all the time, so a host never finds it absent, and opens "PIPE00" for
// writing when a download begins. Ends when destroyed (the folder is removed then), when the
// vanish fault removes the device, or when it leaves after its download.
class FifoDeviceServer {
public:
    // Listens before it returns: a host may open the device at once. receivedFolder: where to keep
    // what the device receives, if anywhere. notice (may be empty) hears "left PATH" when the
    // device leaves after its download.
    FifoDeviceServer(DeviceFolder folder, const SimulatorOptions& options,
                     std::optional<std::filesystem::path> receivedFolder, DeviceNotice notice);
    ~FifoDeviceServer();
    FifoDeviceServer(const FifoDeviceServer&) = delete;
    FifoDeviceServer& operator=(const FifoDeviceServer&) = delete;

    // False when the FIFO could not be opened; the device then serves nothing.
    bool Listening() const { return m_listening; }
    // True once the device has removed itself (vanished or left).
    bool Gone() const { return m_gone; }

private:
    enum class SessionEnd { HostGone, Vanished, Left, Stopped };

    // The thread's top, and its work.
    void ServeUntilEnd();
    void Serve();
    class Replies;

    SessionEnd RunSession();
    bool SendToHost(int fd, std::string_view bytes);
    // Waits for the device's own time (scaled by the pace); false when a stop came first.
    bool Sleep(std::chrono::milliseconds duration);
    UniqueFd OpenHostToDevice() const;
    UniqueFd OpenDeviceToHost() const;

    DeviceFolder m_folder;
    SimulatorOptions m_options;
    std::unique_ptr<ReceivedFiles> m_received;
    DeviceNotice m_notice;
    std::atomic<bool> m_gone = false;
    UniqueFd m_hostToDevice;
    // The server's own stop, so that its wake exists before the thread that waits on it.
    std::stop_source m_stop;
    StopWake m_wake;
    bool m_listening = false;
    std::vector<std::uint8_t> m_buffer;
    std::jthread m_thread;
};

}  // namespace kestrel::sim
