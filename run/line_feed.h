// What a run hands the line beyond its front end: each unit's record as the unit ends, and each
// place's state as it changes. The run calls it; the publisher's side is PublishingFeed.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "publish/place_state.h"
#include "report/device_report.h"
#include "report/image_check.h"
#include "report/unit_record.h"

namespace kestrel::run {

// One unit that ended: a watch's attachment, or a batch's device. Its number (1, 2, … in the
// order the units were started), what its download did, the bench that did it and its ids:
// UnitRecordJson makes its record.
struct UnitEnd {
    int unit = 0;
    report::DeviceReport device;
    report::Bench bench;
    // Made as the unit was added, so that its place states and its record name it alike.
    std::string unitId;
    std::string runId;
    // Why the line's feed could not keep its record (a record error); nullopt when it did, or
    // when there is no feed.
    std::optional<std::string> notKept;
};

// The unit's record: the report's device object with the images, the bench and the unit's ids,
// the same line for every writer of it.
nlohmann::ordered_json UnitRecordJson(const UnitEnd& end, const report::ImageCheck& images);

// Called on the front end's thread only, from within the run's calls.
class LineFeed {
public:
    virtual ~LineFeed() = default;
    // The unit's record kept whole, before anything else sees it; why not (a record error).
    virtual std::optional<std::string> KeepUnit(const UnitEnd& end) = 0;
    // The place's state as it is now (a change of state, or progress). Never waits.
    virtual void OfferPlace(const publish::PlaceState& state) = 0;
};

}  // namespace kestrel::run
