// kestrel-devsim's command line: every option, both spellings, and what it refuses.
#include "sim/devsim_options.h"

#include <gtest/gtest.h>

namespace kestrel::sim {
namespace {

TEST(DevsimOptions, TakesEveryOption) {
    const auto parse =
        ParseDevsimArguments({"--device-root", "/tmp/r", "--count=3", "--out", "/tmp/o", "--nak",
                              "2", "--split-reply", "--garbage-reply", "--silent", "--vanish-after",
                              "5000000000", "--program-ms", "0", "--pace", "0.5"});
    ASSERT_TRUE(parse.command) << parse.error;
    const DevsimCommand& command = *parse.command;
    EXPECT_FALSE(command.help);
    EXPECT_EQ(command.deviceRoot, "/tmp/r");
    EXPECT_EQ(command.options.count, 3);
    EXPECT_EQ(command.options.outDir, "/tmp/o");
    EXPECT_EQ(command.options.faults.nakGroup, 2);
    EXPECT_TRUE(command.options.faults.splitReply);
    EXPECT_TRUE(command.options.faults.garbageReply);
    EXPECT_TRUE(command.options.faults.silent);
    EXPECT_EQ(command.options.faults.vanishAfter, 5000000000u);
    EXPECT_EQ(command.options.programMs, 0);
    EXPECT_DOUBLE_EQ(command.options.pace, 0.5);
}

TEST(DevsimOptions, DefaultsAndHelp) {
    const auto plain = ParseDevsimArguments({"--device-root=/r"});
    ASSERT_TRUE(plain.command);
    EXPECT_EQ(plain.command->options.count, 1);
    EXPECT_EQ(plain.command->options.programMs, 200);
    EXPECT_FALSE(plain.command->options.outDir);
    EXPECT_FALSE(plain.command->options.faults.nakGroup);

    const auto help = ParseDevsimArguments({"--help"});
    ASSERT_TRUE(help.command);
    EXPECT_TRUE(help.command->help);
}

TEST(DevsimOptions, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--count", "2"},
        {"--device-root"},
        {"--device-root", "/r", "--count", "0"},
        {"--device-root", "/r", "--count", "2x"},
        {"--device-root", "/r", "--nak", "-1"},
        {"--device-root", "/r", "--pace", "0"},
        {"--device-root", "/r", "--program-ms", ""},
        {"--device-root", "/r", "--silent=yes"},
        {"--device-root", "/r", "--colour"},
    };
    for (const auto& arguments : refused) {
        const auto parse = ParseDevsimArguments(arguments);
        EXPECT_FALSE(parse.command) << ::testing::PrintToString(arguments);
        EXPECT_NE(parse.error, "");
    }
}

}  // namespace
}  // namespace kestrel::sim
