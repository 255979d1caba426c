// Shared steps of a device download: states, pauses, writes and boxes, each honouring the stop.
#include "download_context.h"

#include <array>
#include <string>

#include "constants.h"
#include "little_endian.h"
#include "messages.h"

namespace kestrel {

// Pauses, writes and boxes ask Stopped() first, and pauses and writes ask it again at the end, so
// callers can chain them with && and leave at the first false. A failure publishes its state and
// then shows its box. Where the whole download must end too, EndDownload comes last, because it
// makes Stopped() true and so silences later boxes. SetState and the observer calls do not ask,
// and still go through after a stop.
void DownloadContext::SetState(DownloadState state) {
    m_record.PublishState(state);
    if (m_services.observer != nullptr) {
        m_services.observer->OnState(m_record, state);
    }
}

bool DownloadContext::Pause(std::chrono::milliseconds duration) {
    if (Stopped()) {
        return false;
    }
    m_services.pacer.Pause(duration, m_services.stop);
    // Asked again because the stop may have come during the wait.
    return !Stopped();
}

bool DownloadContext::Write(DeviceLink& link, std::span<const std::uint8_t> bytes) {
    if (Stopped()) {
        return false;
    }
    m_record.MarkWriteStarted();
    const bool taken = LinkWrite(link, bytes, m_services);
    m_record.MarkWriteEnded();
    if (!taken && !Stopped()) {
        // A write says only that it was not taken; the input pipe tells whether the device left.
        std::array<std::uint8_t, REPLY_SIZE> unused{};
        if (LinkReadWaiting(link, unused, m_services).IsDeviceGone()) {
            DeviceGone();
        } else {
            FailConnection();
            EndDownload();
        }
    }
    return !Stopped();
}

bool DownloadContext::WriteNumber(DeviceLink& link, std::uint32_t value) {
    return Write(link, EncodeLittleEndian(value));
}

bool DownloadContext::WriteText(DeviceLink& link, std::string_view text) {
    return Write(link, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void DownloadContext::DeviceGone() {
    Fail(STATE_CONNECT_ERROR, TEXT_DEVICE_WENT_AWAY, TITLE_CONNECT_ERROR);
    EndDownload();
}

void DownloadContext::ErrorBox(std::string_view text, std::string_view title) {
    if (!Stopped()) {
        ShowErrorBox(text, title);
    }
}

void DownloadContext::ShowErrorBox(std::string_view text, std::string_view title) {
    if (m_services.observer != nullptr) {
        m_services.observer->OnErrorBox(m_record, text, title);
    }
    GetOwner().ErrorBox(Row(), text, title);
}

void DownloadContext::ApplicationBox(std::string_view text) {
    if (Stopped()) {
        return;
    }
    if (m_services.observer != nullptr) {
        m_services.observer->OnApplicationBox(m_record, text);
    }
    GetOwner().ApplicationBox(Row(), text);
}

void DownloadContext::ResetProgressBar() {
    if (Stopped()) {
        return;
    }
    if (m_services.observer != nullptr) {
        m_services.observer->OnFilePartStart(m_record);
    }
    GetOwner().ResetProgressBar(Row());
}

void DownloadContext::FailFileOpen(std::string_view text) {
    Fail(STATE_FILE_OPEN_ERROR, text, TITLE_FILE_ERROR);
}

void DownloadContext::FailFileChanged(const ImageFile& file) {
    SetState(STATE_FILE_OPEN_ERROR);
    ErrorBox(std::string(TEXT_FILE_CHANGED) + " '" + file.Path() + "'", TITLE_FILE_ERROR);
    EndDownload();
}

void DownloadContext::FailConnection(OpenRefusal refusal) {
    Fail(STATE_CONNECT_ERROR, ConnectFailureText(refusal), TITLE_CONNECT_ERROR);
}

void DownloadContext::FailBrokenOff(std::string_view reason) {
    Fail(STATE_CONNECT_ERROR, Filled(TEXT_DOWNLOAD_BROKE_OFF, {reason}), TITLE_CONNECT_ERROR);
    EndDownload();
}

void DownloadContext::Fail(DownloadState state, std::string_view text, std::string_view title) {
    if (Stopped()) {
        return;
    }
    SetState(state);
    ShowErrorBox(text, title);
}

void DownloadContext::StartFileData(int chainEntry, std::shared_ptr<const ChainNames> names) {
    m_record.bytesSinceTick.store(0);
    // Relaxed is enough here, because the names are stored after it with the default order: a
    // thread that loads the new names with the default order sees this entry too.
    m_record.currentChainEntry.store(chainEntry, std::memory_order_relaxed);
    m_record.chainNames.store(std::move(names));
    ResetProgressBar();
}

void DownloadContext::NotifyFileGroup(int slot, std::string_view name, std::uint32_t length) {
    if (m_services.observer != nullptr) {
        m_services.observer->OnFileGroup(m_record, slot, name, length);
    }
}

void DownloadContext::NotifyChecksum(std::uint32_t checksum) {
    if (m_services.observer != nullptr) {
        m_services.observer->OnChecksum(m_record, checksum);
    }
}

void DownloadContext::NotifyReply(std::span<const std::uint8_t> reply) {
    if (m_services.observer != nullptr) {
        m_services.observer->OnReply(m_record, reply);
    }
}

void DownloadContext::NotifyStaleBytes(std::span<const std::uint8_t> firstBytes,
                                       std::size_t count) {
    if (m_services.observer != nullptr) {
        m_services.observer->OnStaleBytes(m_record, firstBytes, count);
    }
}

}  // namespace kestrel
