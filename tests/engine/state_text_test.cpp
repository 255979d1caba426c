// The state texts that the window's rows and kestrel-cli's lines and report both show.
#include "engine/state_text.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/download_state.h"

namespace kestrel {
namespace {

TEST(StateText, FillsInTheStateValueFromTheRecordAndSlots) {
    ImageSlots slots;
    slots[0].path = "/img/a.bin";
    slots[1].path = "/img/os.pak";
    DeviceRecord record;
    record.currentSlot = 1;
    record.currentFileLength = 3000000000u;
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
    record.currentChainEntry = 2;
    record.chainNames.store(std::make_shared<const ChainNames>(ChainNames{"nk1.bin", "nk2.bin"}));
    for (const int slot : {-1, MAX_SLOTS}) {
        record.currentSlot = slot;
        EXPECT_EQ(StateText(STATE_SEND_FILE_NAME, record, slots), "Send File Name : ") << slot;
    }
    EXPECT_EQ(StateText(STATE_SEND_CHAIN_IMAGE, record, slots), "Send Image :  ...");
}

}  // namespace
}  // namespace kestrel
