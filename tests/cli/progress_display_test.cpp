// Progress as the run's clock goes, without a run: terminal rows fitted to the width without a cut
// word, and plain lines off a terminal at a steady rate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

#include "cli/cli_owner.h"
#include "cli/progress_display.h"
#include "cli/progress_pace.h"
#include "cli/progress_row.h"
#include "cli/text_columns.h"

namespace kestrel::testing {
namespace {

using cli::Columns;
using cli::FitRow;
using cli::ProgressRow;

// Rows are fitted to TERMINAL - 1, so 79 columns at most, which leaves the last column of an
// 80-column terminal free.
constexpr std::size_t TERMINAL = 80;

// Splits at white space, so a run of padding counts as one gap and an empty or blank text gives an
// empty list. The fitting test relies on this: it compares words, whatever the spacing between
// them.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

// The order matters to FitRow: the expected rows below lose fields from the end first, so the time
// left and the rate go before the bar with its byte counts.
const std::vector<std::string> DATA_FIELDS = {"[####......] 1.2/2.9 MiB", "12.3 MiB/s",
                                              "0:05 left"};

// Checks properties instead of exact rows: the width holds, the leading word stays, and a word is
// either kept whole or replaced. The exact texts are pinned by the test after this one.
TEST(ProgressRowTest, ARowFitsTheTerminalAndNeverCutsAWord) {
    // 150 characters without a space cannot fit in 79 columns, so the cases that use it leave
    // FitRow no place to break the name; it has to go as a whole word.
    const std::string longName(150, 'n');
    const struct {
        const char* what;
        ProgressRow row;
    } cases[] = {
        {"a short row, as it is", {"port dev0", "Send Image ...", 26, DATA_FIELDS}},
        {"a name as the device gets it",
         {"port 1-1.3.4, serial 4F2A00112233",
          "Send File Name : release_candidate_build_2024.n",
          0,
          {}}},
        {"a long label beside the bar",
         {"port 1-1.3.4.2, serial 0123456789ABCDEF", "Send Image ...", 26, DATA_FIELDS}},
        {"a listed image with a long name of many words",
         {"port dev3",
          "Send Image : the listed image of the second region of the release candidate ...", 26,
          DATA_FIELDS}},
        {"a name wider than the row",
         {"port dev0", "Send Image : " + longName + " ...", 26, DATA_FIELDS}},
        {"wide characters",
         {"port dev1",
          "Send File Name : 한국어로된 아주 긴 파일 이름입니다 정말로 아주 아주 깁니다.bin",
          0,
          {}}},
        {"a serial number wider than the row",
         {"port 1-1, serial " + longName, "Configuration", 0, {}}},
        {"an ended row", {"port dev2", "Send File Name : " + longName, 0, {"(ended)"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With npos as the width there is no limit to fit to, so this row is the reference that
        // holds the words before anything gives way.
        const std::string whole = FitRow(c.row, std::string::npos);
        // The words are held in a local first because begin and end must come from the same
        // vector; two calls to Words would give iterators into two different temporaries.
        const std::set<std::string> wholeWords = [&] {
            const auto words = Words(whole);
            return std::set<std::string>(words.begin(), words.end());
        }();
        const std::string fitted = FitRow(c.row, TERMINAL - 1);

        // Measured in terminal columns and not in bytes: a Hangul syllable takes two columns but
        // three bytes in UTF-8, so size() would give the wrong width for the wide-character case.
        EXPECT_LT(Columns(fitted), TERMINAL) << fitted;
        ASSERT_FALSE(Words(fitted).empty());
        EXPECT_EQ(Words(fitted).front(), Words(whole).front()) << fitted;
        for (const std::string& word : Words(fitted)) {
            // The ellipsis has to stand alone as a word. A name cut in the middle, such as "nnn…",
            // is neither "…" nor a word of the whole row, so it fails here.
            EXPECT_TRUE(word == "…" || wholeWords.contains(word)) << word << " in " << fitted;
        }
    }
}

// The first two cases are the same row at two widths. Without padding it takes 74 columns and fits
// in 79; with the state text padded it does not, so the padding goes before any field. In the
// third, the row with its bar takes 75 columns and the rate would make it 87, so the rate and the
// time left go. In the fourth, the state text ends in "…" at 75 columns, as the word "second"
// would bring it to 82.
TEST(ProgressRowTest, TheLeastTellingFieldsGoFirstThenTheStateTextGivesWay) {
    const struct {
        ProgressRow row;
        std::size_t columns;
        std::string fitted;
    } cases[] = {
        {{"port dev0", "Send Image ...", 26, DATA_FIELDS},
         100,
         "port dev0  Send Image ...             [####......] 1.2/2.9 MiB  12.3 MiB/s  0:05 left"},
        {{"port dev0", "Send Image ...", 26, DATA_FIELDS},
         TERMINAL - 1,
         "port dev0  Send Image ...  [####......] 1.2/2.9 MiB  12.3 MiB/s  0:05 left"},
        {{"port 1-1.3.4, serial 0123456789AB", "Send Image ...", 26, DATA_FIELDS},
         TERMINAL - 1,
         "port 1-1.3.4, serial 0123456789AB  Send Image ...  [####......] 1.2/2.9 MiB"},
        {{"port dev3", "Send Image : the listed image of the second region of the release ...", 26,
          DATA_FIELDS},
         TERMINAL - 1,
         "port dev3  Send Image : the listed image of the …  [####......] 1.2/2.9 MiB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitRow(c.row, c.columns), c.fitted);
    }
}

// The steps run in order against one pace, so each row's result depends on the steps before it.
// For row 0, the line at 2.0 s makes 6.9 s too early (4.9 s later) and 7.0 s due. A new state text
// starts a new count, as at 7.1 s, so the next line comes at 12.1 s. A percentage that falls while
// the text stays the same, 95 to 0 at 18.1 s, is taken as a new part.
TEST(ProgressPaceTest, ALineEveryFiveSecondsOrAtEachTenthOfTheFilePart) {
    const struct {
        int row;
        double seconds;
        const char* stateText;
        std::optional<int> percent;
        bool due;
    } steps[] = {
        {0, 0.0, "Send Image ...", 0, false},  // the state's own line was just printed
        {0, 1.0, "Send Image ...", 9, false},
        {0, 1.5, "Send Image ...", 10, true},
        {0, 1.6, "Send Image ...", 19, false},
        {1, 1.7, "Send Image ...", 50, false},  // each row on its own
        {0, 2.0, "Send Image ...", 35, true},   // two tenths crossed at once: one line
        {0, 6.9, "Send Image ...", 39, false},
        {0, 7.0, "Send Image ...", 39, true},
        {0, 7.1, "Programming to Flash...", std::nullopt, false},
        {0, 12.0, "Programming to Flash...", std::nullopt, false},
        {0, 12.1, "Programming to Flash...", std::nullopt, true},
        {0, 17.1, "Programming to Flash...", std::nullopt, true},
        {0, 18.0, "Send Image ...", 95, false},
        {0, 18.1, "Send Image ...", 0, false},  // the next part, its other texts unseen
        {0, 18.2, "Send Image ...", 10, true},
    };
    cli::ProgressPace pace;
    for (const auto& step : steps) {
        // Due is called once per step because a true answer also moves the point from which the
        // next five seconds and the next tenth are counted.
        EXPECT_EQ(pace.Due(step.row, step.seconds, step.stateText, step.percent), step.due)
            << step.row << " at " << step.seconds;
    }
    // The fall from 95 to 0 percent restarted the text's time although the text was the same;
    // without that this would still be 18.0. Exact equality works because the time comes back as
    // it was passed in.
    EXPECT_EQ(pace.TextSince(0), 18.1);
}

// Reads back what was written through the same stream: flushed, then read from the start. The byte
// is kept as an int so that a 0xFF byte is not mistaken for EOF.
std::string Contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int byte; (byte = std::fgetc(file)) != EOF;) {
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

TEST(ProgressDisplayTest, OffATerminalEachRunningDeviceGetsPlainLinesAtASteadyRate) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
    ASSERT_NE(out, nullptr);
    cli::Console console(out.get(), false);
    const report::RunClock clock;
    report::RunLog log(clock);
    report::ByteCounts bytes{};
    cli::CliOwner owner(console, log);
    std::array<DeviceRecord, MAX_DEVICES> records;
    cli::ProgressDisplay display(console, log, bytes, owner, records);
    // The device, the start of its file, the file's length and its state are all in place before
    // the first Refresh, since the lines are worked out from them.
    log.AddDevice(0, {"file", "root/dev0", "", ""}, "dev0");
    log.MarkFileStart(0, 0);
    records[0].currentFileLength = 1000;
    records[0].PublishState(STATE_SEND_IMAGE);

    // The run's clock as the test says it, from the part's start.
    const double start = clock.Seconds();
    // The first Refresh meets the state for the first time and prints nothing. At 1 s, 150 of 1000
    // bytes is a new tenth: 150 B/s, 850 bytes left, 0:05. At 2 s, 19% is the same tenth, so no
    // line. At 6 s five seconds have passed since the last line: 190 bytes in 6 s is 32 B/s,
    // averaged from the part's start, with 0:25 left. The new state at 6.5 s waits until 11.6 s,
    // and the ended device gets nothing at 30 s.
    display.Refresh(start);
    bytes[0] = 150;
    display.Refresh(start + 1.0);
    bytes[0] = 190;
    display.Refresh(start + 2.0);
    display.Refresh(start + 6.0);
    records[0].PublishState(STATE_PROGRAMMING);
    display.Refresh(start + 6.5);
    display.Refresh(start + 11.6);
    log.MarkEnded(0);
    display.Refresh(start + 30.0);

    std::vector<std::string> texts;
    std::istringstream lines(Contents(out.get()));
    for (std::string line; std::getline(lines, line);) {
        // Leaves out the time in brackets that leads a line, as it comes from the real clock and
        // differs from run to run.
        texts.push_back(line.substr(line.find("] ") + 2));
    }
    EXPECT_THAT(texts, ::testing::ElementsAre(
                           "port dev0: Send Image ...  15%  150/1000 B  150 B/s  0:05 left",
                           "port dev0: Send Image ...  19%  190/1000 B  32 B/s  0:25 left",
                           "port dev0: Programming to Flash... (for 5 s)"));
}

}  // namespace
}  // namespace kestrel::testing
