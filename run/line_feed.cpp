// A unit's record is made here alone, so that the outbox, the unit records and standard output
// hold the same line.
#include "run/line_feed.h"

#include "publish/record_ids.h"

namespace kestrel::run {

nlohmann::ordered_json UnitRecordJson(const UnitEnd& end, const report::ImageCheck& images) {
    nlohmann::ordered_json record = report::UnitJson(end.unit, end.device, images, end.bench);
    publish::AddRecordIds(record, end.unitId, end.runId);
    return record;
}

}  // namespace kestrel::run
