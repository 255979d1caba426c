// The ids every record carries, so that the line's consumers can drop the repeats that delivery
// at least once brings: one per unit, one per run.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kestrel::publish {

// A random (version 4) UUID in its usual text form, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in
// lower case: unique across benches and restarts. Any thread.
std::string NewUuid();

// A unit's id, made when its download starts, so that its place state and its record name it
// alike.
inline std::string NewUnitId() {
    return NewUuid();
}
// Made once per kestrel-cli run, or per Download or watch of the window.
inline std::string NewRunId() {
    return NewUuid();
}

// Adds "unitId" and "runId" to the record (after its other fields).
void AddRecordIds(nlohmann::ordered_json& record, const std::string& unitId,
                  const std::string& runId);

}  // namespace kestrel::publish
