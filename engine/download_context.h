// One device download's record, services and stop, with the steps every part of it shares.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "device_link.h"
#include "device_record.h"
#include "download_services.h"
#include "image_file.h"
#include "owner.h"

namespace kestrel {

class DownloadContext {
public:
    DownloadContext(DeviceRecord& record, const DownloadServices& services)
        : m_record(record), m_services(services) {}

    DeviceRecord& Record() { return m_record; }
    Owner& GetOwner() { return *m_record.owner; }
    const DownloadServices& Services() const { return m_services; }
    const ImageSource& Images() const { return m_services.images; }
    int Row() const { return m_record.progressBar; }
    // Asked to stop, or ended by a failure that leaves the device's stream out of step.
    bool Stopped() const { return m_ended || m_services.stop.stop_requested(); }
    // Ends the whole download after such a failure, also from inside a package (whose other
    // failures cost only its slot): nothing more is written and no more boxes are shown.
    void EndDownload() { m_ended = true; }

    // Publishes the state with release order, after every context field stored before it.
    void SetState(DownloadState state);
    // Each returns false when the download has been asked to stop, which ends it. A write the
    // device did not take ends it too: as DeviceGone does when its input pipe finds it gone, else
    // with the cable box. The record shows while a write waits for the device to take it.
    bool Pause(std::chrono::milliseconds duration);
    bool Write(DeviceLink& link, std::span<const std::uint8_t> bytes);
    bool WriteNumber(DeviceLink& link, std::uint32_t value);
    // The text's bytes as one write, as the wire's fixed texts go out.
    bool WriteText(DeviceLink& link, std::string_view text);
    // The device has gone mid-download: the connection failure, whose box says that it went
    // away; the download ends.
    void DeviceGone();
    // Boxes wait for the operator; none is shown once a stop has been requested. The observer
    // hears of each box, start of the monitor timer and reset of the bar before the owner.
    void ErrorBox(std::string_view text, std::string_view title);
    void ApplicationBox(std::string_view text);
    void ResetProgressBar();
    // A failure that ends what is being sent: its state first, then its error box titled
    // "파일 에러" or "연결 에러"; neither once a stop has been requested.
    void FailFileOpen(std::string_view text);
    // The file is no longer what was checked, so the device's stream is out of step with what
    // the record names: STATE_FILE_OPEN_ERROR, a box that names the file, and the whole download
    // ends.
    void FailFileChanged(const ImageFile& file);
    // The cable box, unless the refusal says why the link could not be opened.
    void FailConnection(OpenRefusal refusal = OpenRefusal::NotThere);
    // The download broke off on an error of the program's own: a connection failure whose box
    // gives the reason; the download ends.
    void FailBrokenOff(std::string_view reason);
    // Publishes the progress context of the data about to be sent (no bytes yet; the listed
    // image and its name table, or entry 0 and none for a file group), then sets the bar to 0.
    void StartFileData(int chainEntry, std::shared_ptr<const ChainNames> names);

    void NotifyFileGroup(int slot, std::string_view name, std::uint32_t length);
    void NotifyChecksum(std::uint32_t checksum);
    void NotifyReply(std::span<const std::uint8_t> reply);
    void NotifyStaleBytes(std::span<const std::uint8_t> firstBytes, std::size_t count);

private:
    void Fail(DownloadState state, std::string_view text, std::string_view title);
    void ShowErrorBox(std::string_view text, std::string_view title);

    DeviceRecord& m_record;
    const DownloadServices& m_services;
    bool m_ended = false;
};

}  // namespace kestrel
