// The state texts that the window's rows and kestrel-cli's lines and report both show.
#include "engine/state_text.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/download_state.h"

namespace kestrel {
namespace {

// One record and one set of slots serve every row, and each state picks the field it needs. The
// file count of 3 is one for a.bin plus two for the package os.pak.
TEST(StateText, FillsInTheStateValueFromTheRecordAndSlots) {
    ImageSlots slots;
    slots[0].path = "/img/a.bin";
    slots[1].path = "/img/os.pak";
    DeviceRecord record;
    record.currentSlot = 1;
    // This is above 2147483647, so a length formatted as a signed 32-bit number would come out
    // negative.
    record.currentFileLength = 3000000000u;
    // The index starts at zero, so 1 selects "nk2.bin".
    record.currentChainEntry = 1;
    record.chainNames.store(std::make_shared<const ChainNames>(ChainNames{"nk1.bin", "nk2.bin"}));

    const struct {
        std::int32_t state;
        std::string text;
    } cases[] = {
        {STATE_READY, "Ready"},
        {STATE_SEND_FILE_COUNT, "Send Number of Files : 3"},
        {STATE_SEND_FILE_NAME, "Send File Name : os.pak"},
        {STATE_SEND_LENGTH, "Send Image's Length : 3000000000"},
        {STATE_SEND_CHAIN_IMAGE, "Send Image : nk2.bin ..."},
        {STATE_PROGRAMMING, "Programming to Flash..."},
        {STATE_PROGRAM_ERROR, "Flash Program Error !"},
        {17, "State 17"},
        {-1, "State -1"},
    };
    for (const auto& expected : cases) {
        EXPECT_EQ(StateText(expected.state, record, slots), expected.text);
    }
}

TEST(StateText, ASlotOrChainEntryOutsideTheTablesShowsNoName) {
    ImageSlots slots;
    slots[0].path = "/img/a.bin";
    DeviceRecord record;
    // One past the end of the two names.
    record.currentChainEntry = 2;
    record.chainNames.store(std::make_shared<const ChainNames>(ChainNames{"nk1.bin", "nk2.bin"}));
    for (const int slot : {-1, MAX_SLOTS}) {
        record.currentSlot = slot;
        EXPECT_EQ(StateText(STATE_SEND_FILE_NAME, record, slots), "Send File Name : ") << slot;
    }
    // The name is empty but the text around it stays, which is why two spaces stand before the
    // dots.
    EXPECT_EQ(StateText(STATE_SEND_CHAIN_IMAGE, record, slots), "Send Image :  ...");
}

// The row's last words, also in the report: a failure stays although the download went on.
TEST(StateText, ADownloadEndsWithItsFirstFailureThenAReplyTimeoutThenItsLastState) {
    const ImageSlots slots;
    // The rows fix an order of precedence. A first failure replaces both code and text, even when
    // a reply also timed out. A timeout alone changes only the text, and the code stays
    // STATE_PROGRAMMING. With neither, the last state supplies both.
    const struct {
        const char* what;
        std::int32_t firstFailure;
        std::int32_t lastState;
        bool replyTimedOut;
        std::int32_t code;
        std::string text;
    } cases[] = {
        {"all answered", STATE_READY, STATE_ALL_DONE, false, STATE_ALL_DONE,
         "All Files Download Complete"},
        {"NAK, then the rest answered", STATE_PROGRAM_ERROR, STATE_ALL_DONE, false,
         STATE_PROGRAM_ERROR, "Flash Program Error !"},
        {"stopped for want of a reply", STATE_READY, STATE_PROGRAMMING, true, STATE_PROGRAMMING,
         "Reply Timeout !"},
        {"NAK, then stopped for want of a reply", STATE_PROGRAM_ERROR, STATE_PROGRAMMING, true,
         STATE_PROGRAM_ERROR, "Flash Program Error !"},
        {"stopped mid-file", STATE_READY, STATE_SEND_IMAGE, false, STATE_SEND_IMAGE,
         "Send Image ..."},
    };
    for (const auto& c : cases) {
        DeviceRecord record;
        // The failure is set by publishing states in the order a download would, so the record's
        // own bookkeeping fills firstFailure. STATE_READY in a row means that there was none, and
        // that step is left out.
        record.PublishState(STATE_READY);
        if (c.firstFailure != STATE_READY) {
            record.PublishState(c.firstFailure);
        }
        record.PublishState(c.lastState);
        const EndState end = DownloadEndState(c.lastState, record, slots, c.replyTimedOut);
        EXPECT_EQ(end.code, c.code) << c.what;
        EXPECT_EQ(end.text, c.text) << c.what;
    }
}

}  // namespace
}  // namespace kestrel
