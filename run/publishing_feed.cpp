// The record is made once here and goes out as the outbox holds it, byte for byte.
#include "run/publishing_feed.h"

namespace kestrel::run {

std::optional<std::string> PublishingFeed::KeepUnit(const UnitEnd& end) {
    return m_publisher.AppendRecord(UnitRecordJson(end, m_images));
}

void PublishingFeed::OfferPlace(const publish::PlaceState& state) {
    m_publisher.OfferPlace(state);
}

}  // namespace kestrel::run
