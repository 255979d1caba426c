// Serves one simulated device as a USB gadget on one device controller, download after download,
// in a thread: the boot loader reads the bulk OUT endpoint and answers on the bulk IN endpoint.
#pragma once

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/expected.h"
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
// last group; a host that breaks one off in its middle leaves the device expecting the rest, unless
// it resets the device. The vanish fault unbinds the gadget: the host sees an unplug, and the
// device stays away. Leaving after the download unbinds it too, once its last reply is sent or the
// host has reset it (a read or a reply failed) after at least one byte of the download.
class GadgetDeviceServer {
public:
    // Makes the gadget, writes its descriptors and binds it to controller before it returns.
    // received (may be null) keeps what the device receives and must outlive the server. notice
    // (may be empty) hears "left NAME" when the device leaves after its download.
    GadgetDeviceServer(const GadgetIdentity& identity, EndpointOrder order,
                       const std::string& controller, const SimulatorOptions& options,
                       ReceivedFiles* received, DeviceNotice notice);
    // Unbinds the gadget, ends its threads and removes it.
    ~GadgetDeviceServer();
    GadgetDeviceServer(const GadgetDeviceServer&) = delete;
    GadgetDeviceServer& operator=(const GadgetDeviceServer&) = delete;

    // Done when the device is served; otherwise why not.
    const Expected<void, std::string>& Started() const { return m_started; }
    // "CONTROLLER SERIAL", as the device is told.
    const std::string& Name() const { return m_name; }
    // True once the device has unbound itself (vanished or left).
    bool Gone() const { return m_gone; }

private:
    enum class Departure { Vanished, Left };

    bool OpenFunction(EndpointOrder order);
    // The thread's top, and its work.
    void ServeUntilEnd(std::stop_token stop);
    void Serve(std::stop_token stop);
    void AnswerControlRequests();
    // False when stopped or when the host has gone in the middle of a reply.
    class Replies;

    void Depart(Departure departure, DeviceSession& session);
    bool WriteTransfer(std::string_view bytes, std::stop_token stop);
    // Interrupts a blocking call on an endpoint file until the thread has ended.
    static void Interrupt(std::jthread& thread, const std::atomic<bool>& ended);

    SimulatorOptions m_options;
    ReceivedFiles* m_received;
    DeviceNotice m_notice;
    std::string m_name;
    Expected<void, std::string> m_started;
    std::atomic<bool> m_gone = false;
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
