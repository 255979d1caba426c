// The first reason a device counts as failed, in the order a bench operator would look for it.
#include "report/device_verdict.h"

#include <fmt/format.h>
#include <algorithm>

#include "engine/constants.h"
#include "engine/name_field.h"

namespace kestrel::report {

namespace {

// An empty optional equals no text, so a group without a reply matches neither "ACK" nor "NAK".
bool RepliedWith(const GroupRun& group, std::string_view reply) {
    return group.reply == reply;
}

// The box the device showed first says why it failed; what the run's end shows comes after it.
DeviceVerdict FailedWith(const DeviceRun& run, std::string found) {
    // With a first box "X" and found "ended at "Y"", the failure reads: X (ended at "Y").
    if (run.errors.empty()) {
        return {false, std::move(found)};
    }
    return {false, fmt::format("{} ({})", run.errors.front(), found)};
}

}  // namespace

DeviceVerdict JudgeDevice(const DeviceRun& run, int expectedGroups,
                          const std::string& finalStateText) {
    // The first check that matches returns, so order matters: an interrupted or timed-out run may
    // also stop short of STATE_ALL_DONE, and would otherwise get that vaguer reason.
    if (run.interrupted) {
        return {false, "stopped by a signal"};
    }
    if (run.replyTimedOut) {
        // The last group is the one under way when the limit struck; there is none if the run
        // stopped before its first.
        const std::string name = run.groups.empty() ? std::string() : run.groups.back().name;
        if (run.tookNoData) {
            return {false, name.empty()
                               ? std::string("the device took no data in time")
                               : fmt::format("the device took no data of '{}' in time", name)};
        }
        return {false, fmt::format("no reply to '{}' in time", name)};
    }
    // Groups without a reply are passed over here; the count at the end catches them.
    const auto refused = std::find_if(
        run.groups.begin(), run.groups.end(),
        [](const GroupRun& group) { return group.reply && !RepliedWith(group, REPLY_ACK); });
    if (refused != run.groups.end()) {
        if (RepliedWith(*refused, REPLY_NAK)) {
            return {false, fmt::format("\"{}\" for '{}'", REPLY_NAK, refused->name)};
        }
        // The reply can be any bytes, so it goes through ReadableBytes before it is shown.
        return {false,
                fmt::format("\"{}\" for '{}', neither \"{}\" nor \"{}\"",
                            ReadableBytes(*refused->reply), refused->name, REPLY_ACK, REPLY_NAK)};
    }
    if (run.state != STATE_ALL_DONE) {
        return FailedWith(run, fmt::format("ended at \"{}\"", finalStateText));
    }
    const auto acknowledged =
        std::count_if(run.groups.begin(), run.groups.end(),
                      [](const GroupRun& group) { return RepliedWith(group, REPLY_ACK); });
    // Both comparisons are needed: with 3 groups expected and 2 sent, both acknowledged, the
    // second alone would pass; the first fails it as "2 of 3 files".
    if (static_cast<int>(run.groups.size()) != expectedGroups ||
        acknowledged != static_cast<long>(run.groups.size())) {
        return FailedWith(run, fmt::format("{} of {} files answered with \"{}\"", acknowledged,
                                           expectedGroups, REPLY_ACK));
    }
    return {true, {}};
}

}  // namespace kestrel::report
