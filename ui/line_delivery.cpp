// The record is made on the history's worker, after the hash job StartRun queued before it, so
// it names the images' sha256 as kestrel-cli's do; the outbox's fdatasync waits there too.
#include "line_delivery.h"

#include "engine/messages.h"
#include "program_name.h"
#include "publish/line_publisher.h"
#include "run/publishing_feed.h"

namespace kestrel {

LineDelivery::LineDelivery(RunHistory& history, std::function<void(std::string)> news,
                           std::function<void(std::string)> notKept)
    : m_history(history), m_news(std::move(news)), m_notKept(std::move(notKept)) {}

LineDelivery::~LineDelivery() {
    if (!m_publisher) {
        return;
    }
    const std::size_t waiting = m_publisher->Linger(m_line.publish->lingerSeconds);
    if (waiting > 0) {
        TellOnStandardError(
            Filled(TEXT_RECORDS_WAITING, {std::to_string(waiting), m_publisher->OutboxPath()}));
    }
}

std::optional<std::string> LineDelivery::Start() {
    if (m_publisher || !m_line.publish) {
        return std::nullopt;
    }
    auto started = publish::StartLinePublisher(
        *m_line.publish, m_line.station, WINDOW_PROGRAM_NAME, std::nullopt,
        [this](std::string_view line) { m_news(std::string(line)); });
    if (!started) {
        return started.error();
    }
    m_publisher = std::move(*started);
    return std::nullopt;
}

std::optional<std::string> LineDelivery::KeepUnit(const run::UnitEnd& end) {
    m_history.WithImages([this, end](const report::ImageCheck& images) {
        if (auto why = run::PublishingFeed(*m_publisher, images).KeepUnit(end)) {
            m_notKept(std::move(*why));
        }
    });
    return std::nullopt;
}

void LineDelivery::OfferPlace(const publish::PlaceState& state) {
    m_publisher->OfferPlace(state);
}

}  // namespace kestrel
