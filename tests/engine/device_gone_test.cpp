// A device that goes away mid-download, also between two files: the write it does not take, or the
// read that finds it gone, ends the download at once with the connect error, whose box says that it
// went away; nothing more is written or counted. A write refused by a device still there keeps the
// cable box.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/trace.h"

namespace kestrel::testing {
namespace {

using ::testing::ElementsAre;

struct GoneCase {
    const char* what;
    // The index of the first write the device does not take; none: every write is taken.
    std::optional<std::size_t> refusedWrite;
    // The reply wait's read finds the device gone.
    bool goneInReplyWait;
    // The device that refused the write is still there.
    bool stillThere;
    // Writes the device took, with their bytes counted as sent.
    std::size_t writesTaken;
    std::uint32_t bytesCounted;
};

class DeviceGoneTest : public ::testing::TestWithParam<GoneCase> {};

// Slot 0 a package of BOOT_PART_SIZE + 10 bytes, slot 1 a plain file: writes 0 "MCIF", 1 the
// count, 2 the name, 3 the length, 4 to 8 the first part's data (four full chunks and one of 24).
TEST_P(DeviceGoneTest, EndsTheDownloadWithTheConnectErrorAndNothingMore) {
    const GoneCase& c = GetParam();
    TempDir dir;
    DownloadHarness h;
    h.owner.SetSlotPath(0, dir.Write("os.pak", PatternBytes(BOOT_PART_SIZE + 10)));
    h.owner.SetSlotPath(1, dir.Write("b.bin", "abc"));
    if (c.refusedWrite) {
        h.links.RefuseWritesFrom(*c.refusedWrite, c.stillThere
                                                      ? FakeLinkBackend::Refused::StillThere
                                                      : FakeLinkBackend::Refused::Gone);
    }
    h.links.ScriptReads({c.goneInReplyWait ? GoneRead() : Reply("ACK")});
    const BenchText told = c.stillThere ? TEXT_CHECK_USB_CABLE : TEXT_DEVICE_WENT_AWAY;

    h.Run();

    EXPECT_EQ(h.record.LoadState(), STATE_CONNECT_ERROR);
    EXPECT_THAT(h.log.Trace({EventKind::ErrorBox}),
                ElementsAre(trace::ErrorBox(h.Row(), told, TITLE_CONNECT_ERROR)));
    const auto writes = h.log.Trace({EventKind::Write});
    const std::size_t refused = c.refusedWrite ? 1 : 0;
    EXPECT_EQ(writes.size(), c.writesTaken + refused) << "nothing is written after the refusal";
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                            [](const std::string& line) { return line.ends_with(" refused"); }),
              static_cast<long>(refused));
    EXPECT_EQ(h.record.bytesSinceTick.load(), c.bytesCounted);
    EXPECT_EQ(h.links.OpenPipeCount(), 0u);
    EXPECT_THAT(h.log.Trace({EventKind::State}),
                ::testing::Not(::testing::Contains(trace::State(STATE_ALL_DONE))));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceGoneTest,
    ::testing::Values(GoneCase{"header_refused", 0, false, false, 0, 0},
                      GoneCase{"name_refused", 2, false, false, 2, 0},
                      GoneCase{"second_chunk_refused", 5, false, false, 5, CHUNK_SIZE},
                      GoneCase{"checksum_refused", 9, false, false, 9, BOOT_PART_SIZE},
                      GoneCase{"gone_in_the_reply_wait", std::nullopt, true, false, 10,
                               BOOT_PART_SIZE},
                      // After the first part's "ACK", the next file's name finds the device gone.
                      GoneCase{"gone_between_two_files", 10, false, false, 10, BOOT_PART_SIZE},
                      GoneCase{"refused_by_a_device_still_there", 5, false, true, 5, CHUNK_SIZE}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kestrel::testing
