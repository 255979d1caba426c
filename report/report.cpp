// JSON of the run with nlohmann-json; absent values are null so that every field is always there.
#include "report/report.h"

#include <cmath>

#include "kestrel_version.h"

namespace kestrel::report {

namespace {

// Seconds to the millisecond: finer figures only say how the threads were scheduled.
double Rounded(double seconds) {
    // Halves round away from zero: 1.23456 s becomes 1234.56, then 1235, and is reported as 1.235.
    return std::round(seconds * 1000.0) / 1000.0;
}

// Null while either end is unknown.
nlohmann::ordered_json Duration(std::optional<double> start, std::optional<double> end) {
    // The tests ask whether a time is present, not whether it is non-zero, so a start at 0.0 s
    // still gives a duration.
    if (!start || !end) {
        return nullptr;
    }
    return Rounded(*end - *start);
}

// Both branches are made ordered_json because the conditional needs one common type. Presence
// decides here too: a checksum of 0 is written as 0, not as null.
template <typename Value>
nlohmann::ordered_json OrNull(const std::optional<Value>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json FileJson(const FileDigest& facts) {
    return {{"path", facts.path}, {"size", facts.size}, {"sha256", facts.sha256}};
}

nlohmann::ordered_json ImageJson(const CheckedImage& image) {
    nlohmann::ordered_json json = FileJson(image.file);
    json["slot"] = image.slot;
    json["kind"] = ImageKindName(image.kind);
    if (image.kind == ImageKind::ChainList) {
        nlohmann::ordered_json listed = nlohmann::ordered_json::array();
        for (const auto& [name, facts] : image.listed) {
            nlohmann::ordered_json entry = FileJson(facts);
            entry["name"] = name;
            listed.push_back(std::move(entry));
        }
        json["listed"] = std::move(listed);
    }
    return json;
}

// The checksum and reply stay null until the run log has recorded them, so a group cut short shows
// how far it got.
nlohmann::ordered_json GroupJson(const GroupRun& group) {
    return {{"slot", group.slot},
            {"name", group.name},
            {"length", group.length},
            {"checksum", OrNull(group.checksum)},
            {"reply", OrNull(group.reply)},
            {"seconds", Duration(group.startSeconds, group.endSeconds)}};
}

// Null when nothing is missing: what was asked for, what was found, and the ports with no device.
nlohmann::ordered_json MissingJson(const std::optional<MissingDevices>& missing) {
    if (!missing) {
        return nullptr;
    }
    return {{"asked", missing->asked}, {"found", missing->found}, {"ports", missing->ports}};
}

// Null for a text that is not known.
nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

}  // namespace

nlohmann::ordered_json DeviceJson(const DeviceReport& device) {
    const DeviceRun& run = device.run;
    nlohmann::ordered_json groups = nlohmann::ordered_json::array();
    for (const GroupRun& group : run.groups) {
        groups.push_back(GroupJson(group));
    }
    return {
        {"row", run.row},
        {"form", run.form},
        {"devicePath", run.devicePath},
        {"usbPortPath", TextOrNull(run.usbPortPath)},
        {"port", TextOrNull(run.port)},
        {"serial", TextOrNull(run.serial)},
        {"place", TextOrNull(run.place)},
        {"ok", device.verdict.ok},
        {"failure", device.verdict.ok ? nlohmann::ordered_json(nullptr)
                                      : nlohmann::ordered_json(device.verdict.failure)},
        {"fileGroups", std::move(groups)},
        {"finalState", {{"code", device.endState.code}, {"text", device.endState.text}}},
        {"lastState", {{"code", run.state}, {"text", device.lastStateText}}},
        {"replyTimedOut", run.replyTimedOut},
        {"interrupted", run.interrupted},
        {"bytesSent", device.bytesSent},
        {"seconds", Duration(run.startSeconds, run.endSeconds)},
        {"startedAt", TextOrNull(run.startedAt)},
        {"endedAt", TextOrNull(run.endedAt)},
        {"errors", run.errors},
        {"warnings", run.warnings},
    };
}

nlohmann::ordered_json ImagesJson(const ImageCheck& check) {
    nlohmann::ordered_json images = nlohmann::ordered_json::array();
    for (const CheckedImage& image : check.images) {
        images.push_back(ImageJson(image));
    }
    return images;
}

nlohmann::ordered_json ReportJson(const RunReport& report) {
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (const DeviceReport& device : report.devices) {
        devices.push_back(DeviceJson(device));
    }
    std::vector<std::string> warnings = report.images.warnings;
    warnings.insert(warnings.end(), report.warnings.begin(), report.warnings.end());
    return {
        {"program", report.program},
        {"version", KESTREL_VERSION},
        {"started", report.started},
        {"ended", report.ended},
        {"seconds", Rounded(report.seconds)},
        {"pace", report.pace},
        {"replyTimeout", OrNull(report.replyTimeoutSeconds)},
        {"exitStatus", report.exitStatus},
        {"interrupted", report.interrupted},
        {"refusal", OrNull(report.images.refusal)},
        {"warnings", std::move(warnings)},
        {"errors", report.errors},
        {"devicesFound", OrNull(report.devicesFound)},
        {"devicesTaken", report.devicesTaken},
        {"devicesWaitedFor", OrNull(report.devicesWaitedFor)},
        {"missing", MissingJson(report.missing)},
        {"images", ImagesJson(report.images)},
        {"devices", std::move(devices)},
    };
}

}  // namespace kestrel::report
