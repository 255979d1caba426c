// Whether a device counts as written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report/device_verdict.h"

namespace kestrel::report {
namespace {

using ::testing::HasSubstr;

// A reply of nullopt stands for a file that was sent but not answered, as the timeout case uses
// it.
report::GroupRun Group(std::string name, std::optional<std::string> reply) {
    report::GroupRun group;
    group.name = std::move(name);
    group.checksum = 1;
    group.reply = std::move(reply);
    return group;
}

// The state defaults to all done, so a case that leaves it out can fail only through its replies,
// its count of files or its flags.
report::DeviceRun DeviceWith(std::vector<report::GroupRun> groups,
                             std::int32_t state = STATE_ALL_DONE) {
    report::DeviceRun run;
    run.groups = std::move(groups);
    run.state = state;
    return run;
}

TEST(DeviceVerdict, WrittenOnlyWhenEveryAnnouncedFileWasAnsweredWithAck) {
    const auto ok =
        report::JudgeDevice(DeviceWith({Group("a.bin", "ACK"), Group("b.bin", "ACK")}), 2, "");
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.failure, "");

    report::DeviceRun timedOut = DeviceWith({Group("a.bin", std::nullopt)}, STATE_PROGRAMMING);
    timedOut.replyTimedOut = true;
    // Its one file was acknowledged and its state is all done, so the flag alone has to make the
    // verdict fail.
    report::DeviceRun interrupted = DeviceWith({Group("a.bin", "ACK")});
    interrupted.interrupted = true;
    // A box says why; the state only where the download came to.
    report::DeviceRun boxed = DeviceWith({}, STATE_CONNECT_ERROR);
    // The first line becomes the reason, with the end state following it directly in brackets; the
    // second line must not come between them.
    boxed.errors = {"연결 에러: USB Cable 연결을 확인해 보세요.", "a later line"};
    const struct {
        std::string name;
        report::DeviceRun run;
        // How many files were announced, which can exceed the groups in the run: one acknowledged
        // group with 3 expected gives "1 of 3 files answered".
        int expectedGroups;
        std::string finalStateText;
        std::string failure;
    } failed[] = {
        {"NAK then ACK", DeviceWith({Group("a.bin", "NAK"), Group("b.bin", "ACK")}), 2, "",
         "\"NAK\" for 'a.bin'"},
        {"a reply that is neither, before a NAK",
         DeviceWith({Group("a.bin", "ACK"), Group("b.bin", "BAC"), Group("c.bin", "NAK")}), 3, "",
         "\"BAC\" for 'b.bin', neither \"ACK\" nor \"NAK\""},
        {"connection failed", DeviceWith({}, STATE_CONNECT_ERROR), 1, "Connect Error !",
         "ended at \"Connect Error !\""},
        {"connection failed with its box", boxed, 1, "Connect Error !",
         "연결 에러: USB Cable 연결을 확인해 보세요. (ended at \"Connect Error !\")"},
        {"file missing later", DeviceWith({Group("a.bin", "ACK")}, STATE_FILE_OPEN_ERROR), 2,
         "File Open Error !", "ended at \"File Open Error !\""},
        {"a package part never sent", DeviceWith({Group("a.bin", "ACK")}), 3, "",
         "1 of 3 files answered with \"ACK\""},
        {"reply timeout", timedOut, 1, "", "no reply to 'a.bin' in time"},
        {"interrupted", interrupted, 1, "", "stopped by a signal"},
    };
    for (const auto& device : failed) {
        const auto verdict =
            report::JudgeDevice(device.run, device.expectedGroups, device.finalStateText);
        EXPECT_FALSE(verdict.ok) << device.name;
        // Where several replies are wrong, the first one decides: with ACK, BAC, NAK the failure
        // names 'b.bin', not the later NAK.
        EXPECT_THAT(verdict.failure, HasSubstr(device.failure)) << device.name;
    }
}

}  // namespace
}  // namespace kestrel::report
