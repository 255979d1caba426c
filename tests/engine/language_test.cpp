// The operator's language in the texts' one table: Korean under a Korean locale alone, and the
// system's own Korean texts byte for byte beside their English.
#include <gtest/gtest.h>

#include "engine/language.h"
#include "engine/messages.h"

namespace kestrel::testing {
namespace {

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
        EXPECT_EQ(c.text.In(Language::Korean), c.korean);
        EXPECT_EQ(c.text.In(Language::English), c.english);
    }
}

}  // namespace
}  // namespace kestrel::testing
