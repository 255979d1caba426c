// The line's feed through the publisher: each record appended to its outbox, each place state
// offered to it.
#pragma once

#include "publish/publisher.h"
#include "run/line_feed.h"

namespace kestrel::run {

// images are the run's checked and hashed files, which every record names; both must outlive it.
class PublishingFeed final : public LineFeed {
public:
    PublishingFeed(publish::Publisher& publisher, const report::ImageCheck& images)
        : m_publisher(publisher), m_images(images) {}

    std::optional<std::string> KeepUnit(const UnitEnd& end) override;
    void OfferPlace(const publish::PlaceState& state) override;

private:
    publish::Publisher& m_publisher;
    const report::ImageCheck& m_images;
};

}  // namespace kestrel::run
