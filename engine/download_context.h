// One device download's record, services and stop, with the steps every part of it shares.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "device_link.h"
#include "device_record.h"
#include "download_services.h"
#include "owner.h"

namespace kestrel {

class DownloadContext {
public:
    DownloadContext(DeviceRecord& record, const DownloadServices& services)
        : m_record(record), m_services(services) {}

    DeviceRecord& Record() { return m_record; }
    Owner& GetOwner() { return *m_record.owner; }
    const DownloadServices& Services() const { return m_services; }
    int Row() const { return m_record.progressBar; }
    bool Stopped() const { return m_services.stop.stop_requested(); }
    // Stopped, or the device has gone: nothing more can be sent, the download ends.
    bool Ended() const { return Stopped() || m_deviceGone; }

    // Publishes the state with release order, after every context field stored before it.
    void SetState(DownloadState state);
    // Each returns false when the download has been asked to stop, which ends it. A write the
    // device did not take ends it too, as DeviceGone does.
    bool Pause(std::chrono::milliseconds duration);
    bool Write(DeviceLink& link, std::span<const std::uint8_t> bytes);
    bool WriteNumber(DeviceLink& link, std::uint32_t value);
    // The device has gone mid-download: STATE_CONNECT_ERROR and the cable box; the download ends.
    void DeviceGone();
    // The link could not be opened: STATE_CONNECT_ERROR and the box that says why.
    void FailConnect(OpenRefusal refusal);
    // Boxes wait for the operator; none is shown once a stop has been requested.
    void ErrorBox(std::string_view text, std::string_view title);
    void ApplicationBox(std::string_view text);
    void ResetProgressBar();

    void NotifyFileGroup(int slot, std::string_view name, std::uint32_t length);
    void NotifyChecksum(std::uint32_t checksum);

private:
    DeviceRecord& m_record;
    const DownloadServices& m_services;
    bool m_deviceGone = false;
};

}  // namespace kestrel
