// The run's side of the publisher: an append to the outbox, an offer into memory and a wake-up;
// the broker is met on the publisher's own thread only.
#include "publish/publisher.h"

#include "engine/messages.h"
#include "publish/delivery_loop.h"
#include "report/json_text.h"

namespace kestrel::publish {

std::string NewsLine(const PublisherNews& news) {
    switch (news.kind) {
        case PublisherNews::Kind::RECORDS_KEPT:
            return Filled(TEXT_RECORDS_KEPT, {news.detail});
        case PublisherNews::Kind::BROKER_BACK:
            return Filled(TEXT_BROKER_BACK, {news.detail});
        case PublisherNews::Kind::MARK_NOT_WRITTEN:
            return Filled(TEXT_MARK_NOT_WRITTEN, {news.detail});
    }
    // The switch has no default, so a compiler can warn of a kind without a text; a value outside
    // the enum falls through to the bare detail.
    return news.detail;
}

Expected<std::unique_ptr<Publisher>, std::string> Publisher::Start(PublisherSetup setup,
                                                                   Outbox outbox,
                                                                   NewsCallback news) {
    // The mark is settled before the outbox is moved and the thread exists, so a failure here
    // leaves no thread to stop.
    auto mark = outbox.StartMark();
    if (!mark) {
        return mark.error();
    }
    return std::unique_ptr<Publisher>(
        new Publisher(std::move(setup), std::move(outbox), *mark, std::move(news)));
}

// m_thread is declared last, so Work begins only when the members it uses are built. A member
// added after it could be used before it exists.
Publisher::Publisher(PublisherSetup setup, Outbox outbox, std::uint64_t mark, NewsCallback news)
    : m_setup(std::move(setup)),
      m_topics(m_setup.station, m_setup.settings.topicRoot),
      m_outbox(std::move(outbox)),
      m_startMark(mark),
      m_news(std::move(news)),
      m_thread([this](std::stop_token stop) { Work(stop); }) {}

Publisher::~Publisher() {
    if (m_thread.joinable()) {
        Linger(0.0);
    }
}

std::optional<std::string> Publisher::AppendRecord(const nlohmann::ordered_json& record) {
    // The wake-up follows the append, so that the woken thread finds the record already below
    // DurableEnd.
    if (auto failure = m_outbox.Append(report::JsonText(record) + "\n")) {
        return failure;
    }
    m_wake.Signal();
    return std::nullopt;
}

void Publisher::OfferPlace(PlaceState state) {
    {
        std::lock_guard lock(m_mutex);
        // The key is a copy of its own because state is moved from in the same call. A newer offer
        // replaces one not yet taken: of 40, 41 and 42 percent only 42 is left.
        std::string place = state.place;
        m_offeredPlaces.insert_or_assign(std::move(place), std::move(state));
    }
    m_wake.Signal();
}

std::size_t Publisher::Linger(double seconds) {
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            // Set before the signal, so that the woken thread sees the deadline. With 0 seconds it
            // has already been reached.
            m_lingerUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(seconds));
        }
        m_wake.Signal();
        m_thread.join();
    }
    // The join puts the thread's write of m_endMark before this read, so no lock is needed. A
    // second call skips the wait and counts again from the same mark.
    return m_outbox.RecordsFrom(m_endMark);
}

void Publisher::Work(std::stop_token stop) {
    DeliveryLoop loop(
        m_setup, m_topics, m_outbox, m_startMark, m_wake.Get(),
        [this] {
            std::lock_guard lock(m_mutex);
            Offers offers{std::move(m_offeredPlaces), m_lingerUntil};
            // A moved-from map has no defined content, so it is emptied by hand. m_lingerUntil is
            // copied and stays set for later calls.
            m_offeredPlaces.clear();
            return offers;
        },
        m_news);
    m_endMark = loop.Run(stop);
}

}  // namespace kestrel::publish
