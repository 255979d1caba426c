// The operator's language: the system's own Korean texts byte for byte under a Korean locale,
// English under every other, in kestrel-cli as in the texts' one table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_bench.h"
#include "engine/language.h"
#include "engine/messages.h"

namespace kestrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks the choice of language from the inside out: first the mapping from a locale's name to a
// Language, then the table of texts in both languages, then whole kestrel-cli runs started under a
// given locale. The mapping goes by the whole language code, so "ko" and "ko_KR.eucKR@euro" are
// Korean while "kok_IN" is not, and an empty name means English. The runs use an empty device
// root, so each ends by itself with a message to compare.
TEST(LanguageOfLocale, OnlyTheKoreanLanguageReadsKorean) {
    const struct {
        std::string_view locale;
        Language language;
    } cases[] = {
        {"ko_KR.UTF-8", Language::Korean}, {"ko_KR", Language::Korean},
        {"ko", Language::Korean},          {"ko_KR.eucKR@euro", Language::Korean},
        {"C.UTF-8", Language::English},    {"C", Language::English},
        {"POSIX", Language::English},      {"en_US.UTF-8", Language::English},
        {"kok_IN", Language::English},     {"", Language::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageOfLocale(c.locale), c.language) << c.locale;
    }
}

// The Korean literals are compared byte for byte, so a change of wording, spacing or encoding on
// either side fails.
TEST(BenchTexts, TheSystemsOwnKoreanStandsAsItIsBesideItsEnglish) {
    const struct {
        BenchText text;
        std::string_view korean;
        std::string_view english;
    } cases[] = {
        {TITLE_FILE_ERROR, "파일 에러", "File Error"},
        {TITLE_CONNECT_ERROR, "연결 에러", "Connection Error"},
        {TEXT_CANNOT_OPEN_FILE, "파일을 열수 없습니다.", "Cannot open the file."},
        {TEXT_CANNOT_OPEN_ROM, "ROM File을 열 수 없습니다.", "Cannot open the ROM file."},
        {TEXT_CHECK_USB_CABLE, "USB Cable 연결을 확인해 보세요.",
         "Check the USB cable connection."},
        {TEXT_NO_DEVICE, "연결된 장치가 없습니다.", "No device is connected."},
    };
    for (const auto& c : cases) {
        // In takes the language as an argument, so the locale of the test process plays no part.
        EXPECT_EQ(c.text.In(Language::Korean), c.korean);
        EXPECT_EQ(c.text.In(Language::English), c.english);
    }
}

class CliLanguageTest : public CliBench {};

TEST_F(CliLanguageTest, WithNoDeviceKestrelCliSpeaksTheLocalesLanguage) {
    // The root must exist but hold nothing: a missing one is reported with a different text.
    std::filesystem::create_directories(root);
    const std::string tooShort = WriteImage("short.pak", PatternBytes(10));
    const std::string image = WriteImage("a.bin", PatternBytes(10));
    // The en_GB row shows that a locale other than the bench's own English one gets English too.
    // neverSaid is a piece of the other language's text, which catches a message printed in both.
    const struct {
        std::string_view locale;
        std::string_view noDevice;
        std::string_view refusal;
        std::string_view neverSaid;
    } cases[] = {
        {KOREAN_LOCALE, "연결된 장치가 없습니다.",
         "패키지가 262144 바이트보다 짧아 두 부분으로 나눌 수 없습니다.", "No device"},
        {ENGLISH_LOCALE, "No device is connected.",
         "The package is shorter than 262144 bytes and cannot be split into its two parts.",
         "연결된"},
        {"en_GB.UTF-8", "No device is connected.", "The package is shorter", "연결된"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // The arguments between the command line and the locale are spelled out just to reach the
        // locale.
        CliProcess noDevice(ArgsWith({image}), ErrorOutput::Captured, KESTREL_CLI_PATH, c.locale);
        const CliOutcome told = noDevice.Finish();
        EXPECT_EQ(told.exitStatus, 3);
        EXPECT_THAT(told.err, HasSubstr(c.noDevice));
        EXPECT_THAT(told.err, Not(HasSubstr(c.neverSaid)));

        // Ten bytes are far below the 262144 a package needs. The status is 2 and not 3 although
        // no device is there, so the image is judged first.
        CliProcess refused(ArgsWith({tooShort}), ErrorOutput::Captured, KESTREL_CLI_PATH, c.locale);
        const CliOutcome refusal = refused.Finish();
        EXPECT_EQ(refusal.exitStatus, 2);
        EXPECT_THAT(refusal.err, HasSubstr(c.refusal));
    }
}

}  // namespace
}  // namespace kestrel::testing
