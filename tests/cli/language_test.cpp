// The operator's language in kestrel-cli: the system's own Korean texts byte for byte under a
// Korean locale, English under every other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_bench.h"

namespace kestrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class CliLanguageTest : public CliBench {};

TEST_F(CliLanguageTest, WithNoDeviceKestrelCliSpeaksTheLocalesLanguage) {
    std::filesystem::create_directories(root);
    const std::string tooShort = WriteImage("short.pak", PatternBytes(10));
    const std::string image = WriteImage("a.bin", PatternBytes(10));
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
        CliProcess noDevice(ArgsWith({image}), ErrorOutput::Captured, KESTREL_CLI_PATH, c.locale);
        const CliOutcome told = noDevice.Finish();
        EXPECT_EQ(told.exitStatus, 3);
        EXPECT_THAT(told.err, HasSubstr(c.noDevice));
        EXPECT_THAT(told.err, Not(HasSubstr(c.neverSaid)));

        CliProcess refused(ArgsWith({tooShort}), ErrorOutput::Captured, KESTREL_CLI_PATH, c.locale);
        const CliOutcome refusal = refused.Finish();
        EXPECT_EQ(refusal.exitStatus, 2);
        EXPECT_THAT(refusal.err, HasSubstr(c.refusal));
    }
}

}  // namespace
}  // namespace kestrel::testing
