// Serves one simulated device as a USB gadget on one device controller, download after download,
// in a thread: the boot loader reads the bulk OUT endpoint and answers on the bulk IN endpoint.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "posix/stop_wait.h"
#include "posix/unique_fd.h"
#include "sim/boot_loader.h"
#include "sim/configfs_gadget.h"
#include "sim/device_session.h"
#include "sim/gadget_descriptors.h"
#include "sim/received_files.h"
#include "sim/simulated_devices.h"

namespace kestrel::sim {

// A download begins with the first bytes after the device was bound or after the last download's
// last group; a host that breaks one off in its middle leaves the device expecting the rest.
// The vanish fault unbinds the gadget: the host sees an unplug, and the device stays away.
class GadgetDeviceServer {
public:
    // Makes the gadget, writes its descriptors and binds it to controller before it returns.
    GadgetDeviceServer(const GadgetIdentity& identity, EndpointOrder order,
                       const std::string& controller, const SimulatorOptions& options,
                       std::optional<std::filesystem::path> receivedFolder);
    // Unbinds the gadget, ends its threads and removes it.
    ~GadgetDeviceServer();
    GadgetDeviceServer(const GadgetDeviceServer&) = delete;
    GadgetDeviceServer& operator=(const GadgetDeviceServer&) = delete;

    // Empty when the device is served; otherwise why not.
    const std::string& Failure() const { return m_failure; }

private:
    bool OpenFunction(EndpointOrder order);
    void Serve(std::stop_token stop);
    void AnswerControlRequests();
    // False when stopped or when the host has gone in the middle of a reply.
    class Replies;

    bool WriteTransfer(std::string_view bytes, std::stop_token stop);
    // Interrupts a blocking call on an endpoint file until the thread has ended.
    static void Interrupt(std::jthread& thread, const std::atomic<bool>& ended);

    SimulatorOptions m_options;
    std::unique_ptr<ReceivedFiles> m_received;
    std::string m_failure;
    // Closed before the gadget is removed.
    std::unique_ptr<ConfigfsGadget> m_gadget;
    UniqueFd m_control;  // ep0
    UniqueFd m_hostToDevice;
    UniqueFd m_deviceToHost;
    // The control thread's own stop, so that its wake exists before the thread that waits on it.
    std::stop_source m_controlStop;
    StopWake m_controlWake;
    std::vector<std::uint8_t> m_buffer;
    std::atomic<bool> m_serveEnded = false;
    std::jthread m_serve;
    std::jthread m_controlThread;
};

}  // namespace kestrel::sim
