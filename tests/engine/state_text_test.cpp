// The state texts that the window's rows and kestrel-cli's lines and report both show.
#include "engine/state_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/constants.h"
#include "engine/device_download.h"
#include "engine/download_state.h"
#include "engine/progress_state_text.h"
#include "tests/support/download_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace kestrel {
namespace {

using testing::DownloadHarness;
using testing::PatternBytes;
using testing::ReadStep;
using testing::Reply;
using testing::TempDir;

// Checks the state texts at three levels. StateText turns one code into words, taking names and
// numbers from the record and the slots; DownloadEndState picks the words a finished download
// closes with; and an observer collects what ProgressStateText yields while RunDeviceDownload runs
// against scripted replies. The observer has to hear of a file group before that group's name is
// shown, since it passes the stored name on with each state.
TEST(StateText, FillsInTheStateValueFromTheRecordAndSlots) {
    ImageSlots slots;
    slots[0].path = "/img/a.bin";
    slots[1].path = "/img/os.pak";
    DeviceRecord record;
    // Slots and chain entries both count from 0, so 1 selects os.pak here and nk2.bin below.
    record.currentSlot = 1;
    // Larger than a signed 32-bit number can hold (2147483647), so a text that treated the length
    // as signed would not match.
    record.currentFileLength = 3000000000u;
    record.currentChainEntry = 1;
    record.chainNames.store(std::make_shared<const ChainNames>(ChainNames{"nk1.bin", "nk2.bin"}));

    // The file count is 3 because a.bin counts once and os.pak twice. Codes without words of their
    // own, such as 17 and -1, are shown as their number.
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
    // One past the last of the two names, which are entries 0 and 1.
    record.currentChainEntry = 2;
    record.chainNames.store(std::make_shared<const ChainNames>(ChainNames{"nk1.bin", "nk2.bin"}));
    // The nearest indexes outside the table on either side: MAX_SLOTS is one more than the last
    // slot's index.
    for (const int slot : {-1, MAX_SLOTS}) {
        record.currentSlot = slot;
        EXPECT_EQ(StateText(STATE_SEND_FILE_NAME, record, slots), "Send File Name : ") << slot;
    }
    // The fixed words stay when the name is missing, so the spaces on both sides of it meet and
    // two are expected.
    EXPECT_EQ(StateText(STATE_SEND_CHAIN_IMAGE, record, slots), "Send Image :  ...");
}

// The row's last words, also in the report: a failure stays although the download went on.
TEST(StateText, ADownloadEndsWithItsFirstFailureThenAReplyTimeoutThenItsLastState) {
    const ImageSlots slots;
    const struct {
        const char* what;
        // STATE_READY means no failure, in which case the loop publishes none.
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
        record.PublishState(STATE_READY);
        if (c.firstFailure != STATE_READY) {
            // Published before the last state, so that the row shows the failure surviving
            // whatever follows it, even STATE_ALL_DONE.
            record.PublishState(c.firstFailure);
        }
        record.PublishState(c.lastState);
        // A failure replaces both code and text, while a reply timeout changes only the text: the
        // code stays STATE_PROGRAMMING beside "Reply Timeout !".
        const EndState end = DownloadEndState(c.lastState, record, slots, c.replyTimedOut);
        EXPECT_EQ(end.code, c.code) << c.what;
        EXPECT_EQ(end.text, c.text) << c.what;
    }
}

// The texts a row is given as the download publishes its states, as kestrel-cli prints them.
class ShownTexts final : public DownloadObserver {
public:
    // Keeps a reference, so the slots must outlive this observer.
    explicit ShownTexts(const ImageSlots& slots) : m_slots(slots) {}
    // The texts that tell where a file group begins and how each reply and the download ended.
    std::vector<std::string> Milestones() const { return m_milestones; }

    void OnState(const DeviceRecord& record, std::int32_t state) override {
        const std::optional<std::string> text =
            ProgressStateText(state, record, m_slots, m_groupName);
        // A state may have no text to show, and then nothing is recorded. STATE_ALL_DONE is tested
        // by itself because its code, 11, lies below those of the reply results.
        if (text && (text->starts_with("Send File Name") || state >= STATE_PROGRAM_DONE ||
                     state == STATE_ALL_DONE)) {
            m_milestones.push_back(*text);
        }
    }
    void OnFileGroup(const DeviceRecord&, int, std::string_view name, std::uint32_t) override {
        // Copies the view's characters, because the name is needed again in later OnState calls.
        m_groupName = name;
    }
    void OnChecksum(const DeviceRecord&, std::uint32_t) override {}
    void OnReply(const DeviceRecord&, std::span<const std::uint8_t>) override {}
    void OnStaleBytes(const DeviceRecord&, std::span<const std::uint8_t>, std::size_t) override {}

private:
    const ImageSlots& m_slots;
    std::string m_groupName;
    std::vector<std::string> m_milestones;
};

// A package ends with STATE_ALL_DONE although more may follow; the row says so only at the end.
TEST(ProgressStateText, AllFilesDownloadCompleteIsShownOnceAtTheDownloadsEnd) {
    constexpr std::string_view DONE = "Programming to Flash Completed";
    constexpr std::string_view NAK = "Flash Program Error !";
    constexpr std::string_view ALL = "All Files Download Complete";
    const struct {
        const char* what;
        std::vector<std::string> files;
        // One reply for each file group, not for each file: a package is sent as EBOOT.nb0 and
        // NK.bin and takes two, so a package and a file need three.
        std::vector<std::string_view> replies;
        // In the refused package's row NK.bin is still sent after the NAK, but the closing text is
        // the kept failure in place of "All Files Download Complete".
        std::vector<std::string_view> shown;
    } cases[] = {
        {"a package, then a file",
         {"os.pak", "a.bin"},
         {"ACK", "ACK", "ACK"},
         {"Send File Name : EBOOT.nb0", DONE, "Send File Name : NK.bin", DONE,
          "Send File Name : a.bin", DONE, ALL}},
        {"a file, then a package",
         {"a.bin", "os.pak"},
         {"ACK", "ACK", "ACK"},
         {"Send File Name : a.bin", DONE, "Send File Name : EBOOT.nb0", DONE,
          "Send File Name : NK.bin", DONE, ALL}},
        {"a package whose boot part was refused: its failure ends the row",
         {"os.pak"},
         {"NAK", "ACK"},
         {"Send File Name : EBOOT.nb0", NAK, "Send File Name : NK.bin", DONE, NAK}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        DownloadHarness h;
        for (std::size_t slot = 0; slot < c.files.size(); ++slot) {
            // The ten bytes beyond BOOT_PART_SIZE leave the package something to send as NK.bin
            // after its boot part.
            h.owner.SetSlotPath(static_cast<int>(slot),
                                dir.Write(c.files[slot], PatternBytes(BOOT_PART_SIZE + 10)));
        }
        std::vector<ReadStep> replies;
        for (const std::string_view reply : c.replies) {
            replies.push_back(Reply(reply));
        }
        // The replies must be in place before the download starts, since it reads them while it
        // runs.
        h.links.ScriptReads(std::move(replies));
        ShownTexts shown(h.owner.Slots());
        DownloadServices services = h.Services();
        // The services hold only a pointer, so the observer has to live until RunDeviceDownload
        // returns.
        services.observer = &shown;

        RunDeviceDownload(h.record, services);

        // The expected views are copied into strings because vectors of different element types
        // cannot be compared.
        EXPECT_EQ(shown.Milestones(), std::vector<std::string>(c.shown.begin(), c.shown.end()))
            << c.what;
    }
}

}  // namespace
}  // namespace kestrel
