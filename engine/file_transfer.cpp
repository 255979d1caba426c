// Chunked data writes and the wait for the device's reply.
#include "file_transfer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "checksum.h"
#include "messages.h"
#include "name_field.h"
#include "stale_reply.h"

namespace kestrel {

using namespace std::chrono_literals;

bool SendFileData(DownloadContext& context, DeviceLink& link, ImageFile& file, std::uint64_t length,
                  std::uint32_t& checksum) {
    // One buffer serves every chunk of the part: the chunks are sent one at a time.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[CHUNK_SIZE]);
    if (!buffer) {
        context.FailConnection();
        file.Close();
        return false;
    }
    std::uint64_t sent = 0;
    for (;;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK_SIZE, length - sent));
        const std::size_t count = file.Read(std::span(buffer.get(), want));
        // Checked before the last write, so that a changed file never completes its data.
        const bool last = want < CHUNK_SIZE;
        if (count < want || (last && file.IsChanged())) {
            context.FailFileChanged(file);
            file.Close();
            return false;
        }
        const std::span<const std::uint8_t> chunk(buffer.get(), count);
        if (!context.Write(link, chunk)) {
            return false;
        }
        checksum = AddToChecksum(checksum, chunk);
        context.Record().bytesSinceTick.fetch_add(static_cast<std::uint32_t>(count));
        sent += count;
        if (!context.Pause(10ms)) {
            return false;
        }
        if (last) {
            file.Close();
            return true;
        }
    }
}

bool SendImageData(DownloadContext& context, DeviceLink& link, AnnouncedFile& announced,
                   std::uint32_t& checksum) {
    context.StartFileData(0, nullptr);
    context.SetState(STATE_SEND_IMAGE);
    return SendFileData(context, link, announced.file, announced.length, checksum);
}

std::string NotAReplyText(std::span<const std::uint8_t> reply) {
    return Filled(TEXT_NOT_A_REPLY,
                  {ReadableBytes(std::string_view(reinterpret_cast<const char*>(reply.data()),
                                                  reply.size()))});
}

namespace {

// The first REPLY_SIZE bytes received: the reply, whatever they are.
class ReplyWindow {
public:
    // Appends what still fits, dropping the rest; true once the window is full.
    bool Take(std::span<const std::uint8_t> bytes) {
        const std::size_t taken = std::min(bytes.size(), REPLY_SIZE - m_fill);
        std::copy_n(bytes.begin(), taken, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_fill));
        m_fill += taken;
        return m_fill == REPLY_SIZE;
    }
    bool Holds(std::string_view reply) const {
        return m_fill == REPLY_SIZE && std::equal(reply.begin(), reply.end(), m_bytes.begin());
    }
    std::span<const std::uint8_t> Bytes() const { return std::span(m_bytes.data(), m_fill); }

private:
    std::array<std::uint8_t, REPLY_SIZE> m_bytes{};
    std::size_t m_fill = 0;
};

}  // namespace

void WaitForFlashReply(DownloadContext& context, DeviceLink& link) {
    ReplyWindow window;
    std::array<std::uint8_t, REPLY_SIZE> received;
    for (;;) {
        if (!context.Pause(1000ms)) {
            return;
        }
        context.Record().MarkReplyReadStarted();
        const ReadResult count = LinkRead(link, received, context.Services());
        // A reply that has come is taken, also when a stop comes with it.
        if (count && window.Take(std::span(received.data(), std::min(*count, received.size())))) {
            break;
        }
        if (context.Stopped()) {
            return;
        }
        if (count.IsDeviceGone()) {
            context.DeviceGone();
            return;
        }
    }
    context.NotifyReply(window.Bytes());
    if (window.Holds(REPLY_ACK)) {
        context.SetState(STATE_PROGRAM_DONE);
    } else {
        // A reply that is neither is no success, and is not the device's "NAK" either: the group
        // fails with what the device said.
        context.SetState(STATE_PROGRAM_ERROR);
        if (!window.Holds(REPLY_NAK)) {
            context.ErrorBox(NotAReplyText(window.Bytes()), TITLE_CONNECT_ERROR);
        }
    }
    context.Pause(1000ms);
}

bool SendChecksumAndWaitForReply(DownloadContext& context, DeviceLink& link,
                                 std::uint32_t checksum) {
    context.SetState(STATE_FILE_SENT);
    // Anything on the reply pipe before the checksum goes out cannot answer it.
    if (!context.Pause(1000ms) || !ReadAwayStaleBytes(context, link)) {
        return false;
    }
    context.NotifyChecksum(checksum);
    if (!context.WriteNumber(link, checksum)) {
        return false;
    }
    context.SetState(STATE_PROGRAMMING);
    WaitForFlashReply(context, link);
    return !context.Stopped();
}

}  // namespace kestrel
