// The boot loader's part of serving a device, the same for every way the bytes come.
#include "sim/device_session.h"

namespace kestrel::sim {

// Runs boot loader sessions over one connection and sends their replies through the caller's
// channel. Feed creates a loader when there is none or the last has finished, passes it the bytes,
// then sends the replies due. End closes an unfinished session.
DeviceSession::DeviceSession(const SimulatorOptions& options, ReceivedFiles* received)
    : m_options(options), m_received(received) {}

DeviceSession::FeedEnd DeviceSession::Feed(std::span<const std::uint8_t> bytes,
                                           ReplyChannel& channel) {
    if (!m_loader || m_loader->Finished()) {
        if (m_received) {
            m_received->BeginSession();
        }
        // Keeps no data in the loader; the bytes reach m_received as its sink.
        m_loader.emplace(m_options.faults, m_received, false);
        m_problemLogged = false;
        channel.DownloadBegins();
    }
    m_loader->Feed(bytes);
    if (m_received && !m_problemLogged && !m_loader->Problem().empty()) {
        m_received->LogSessionProblem(m_loader->Problem());
        m_problemLogged = true;
    }
    // Checked before sending, so a vanished device leaves queued replies unsent.
    if (m_loader->Vanished()) {
        return FeedEnd::Vanished;
    }
    return SendDueReplies(channel) ? FeedEnd::Going : FeedEnd::ReplyFailed;
}

void DeviceSession::End() {
    if (m_loader) {
        m_loader->EndSession();
        m_loader.reset();
    }
}

bool DeviceSession::SendDueReplies(ReplyChannel& channel) {
    while (auto reply = m_loader->TakeReply()) {
        // The programming time precedes each reply, the gap only later pieces: a split "ACK" is
        // pause, "A", gap, "CK".
        if (!channel.Pause(std::chrono::milliseconds(m_options.programMs))) {
            return false;
        }
        for (std::size_t piece = 0; piece < reply->pieces.size(); ++piece) {
            if (piece > 0 && !channel.Pause(REPLY_PIECE_GAP)) {
                return false;
            }
            if (!channel.WriteReplyPiece(reply->pieces[piece])) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace kestrel::sim
