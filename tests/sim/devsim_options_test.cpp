// kestrel-devsim's command line: every option, both spellings, and what it refuses.
#include "sim/devsim_options.h"

#include <gtest/gtest.h>

namespace kestrel::sim {
namespace {

// The refusal's text; none when the line was taken.
std::string Why(const Expected<DevsimCommand, DevsimRefusal>& parse) {
    // The error is read only when the parse holds one, so a test can stream or compare Why(parse)
    // whichever way the parse went.
    return parse ? std::string() : parse.error().text;
}

// Flags, separate values and a joined value stand in one line, so an option that swallowed its
// neighbour would show in a later field.
TEST(DevsimOptions, TakesEveryOption) {
    const auto parse = ParseDevsimArguments(
        {"--device-root", "/tmp/r", "--count=3", "--out", "/tmp/o", "--nak", "2", "--split-reply",
         "--garbage-reply", "--silent", "--vanish-after", "5000000000", "--program-ms", "0",
         "--pace", "0.5", "--arrive-every", "0.25", "--leave-after-download"});
    // Stops the test here on a refusal, because the dereference below needs a parse that holds a
    // command.
    ASSERT_TRUE(parse) << Why(parse);
    const DevsimCommand& command = *parse;
    EXPECT_FALSE(command.help);
    EXPECT_EQ(command.deviceRoot, "/tmp/r");
    EXPECT_EQ(command.options.count, 3);
    EXPECT_EQ(command.options.outDir, "/tmp/o");
    EXPECT_EQ(command.options.faults.nakGroup, 2);
    EXPECT_TRUE(command.options.faults.splitReply);
    EXPECT_TRUE(command.options.faults.garbageReply);
    EXPECT_TRUE(command.options.faults.silent);
    // 5000000000 is above 4294967295, the largest 32-bit unsigned number; a 32-bit field would
    // have kept 705032704.
    EXPECT_EQ(command.options.faults.vanishAfter, 5000000000u);
    // Zero is a legal value here, unlike for --count, and it differs from the default of 200, so
    // the check proves that it was stored.
    EXPECT_EQ(command.options.programMs, 0);
    EXPECT_DOUBLE_EQ(command.options.pace, 0.5);
    ASSERT_TRUE(command.options.arriveEvery);
    EXPECT_DOUBLE_EQ(command.options.arriveEvery->count(), 0.25);
    EXPECT_TRUE(command.options.leaveAfterDownload);
}

TEST(DevsimOptions, DefaultsAndHelp) {
    const auto plain = ParseDevsimArguments({"--device-root=/r"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->options.count, 1);
    EXPECT_EQ(plain->options.programMs, 200);
    EXPECT_FALSE(plain->options.outDir);
    // Unset is not the same as 0: --nak accepts 0 as a group number, so only an empty optional can
    // mean that no group is refused.
    EXPECT_FALSE(plain->options.faults.nakGroup);
    EXPECT_FALSE(plain->options.arriveEvery);
    EXPECT_FALSE(plain->options.leaveAfterDownload);

    // --help and --version are taken without --device-root or --gadget, although other lines are
    // refused when both are missing.
    const auto help = ParseDevsimArguments({"--help"});
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->help);
    const auto version = ParseDevsimArguments({"--version"});
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->version);
    EXPECT_FALSE(plain->version);
}

TEST(DevsimOptions, MakeSamplesTakesAFolderAlone) {
    // The first element spells out its type so that the list's element type can be deduced; the
    // second is then converted to it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--make-samples", "/tmp/s"}, {"--make-samples=/tmp/s"}}) {
        const auto parse = ParseDevsimArguments(arguments);
        ASSERT_TRUE(parse) << Why(parse);
        EXPECT_EQ(parse->samplesFolder, "/tmp/s");
    }
    // An ordinary line leaves samplesFolder empty, which tells it apart from a --make-samples
    // line.
    const auto plain = ParseDevsimArguments({"--device-root", "/r"});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->samplesFolder);
}

TEST(DevsimOptions, TakesTheGadgetOptions) {
    const auto parse =
        ParseDevsimArguments({"--gadget", "--count", "8", "--vendor-id", "0x1D6B",
                              "--product-id=104", "--first-controller", "2", "--swap-endpoints",
                              "--nak", "1", "--arrive-every", "1.5", "--leave-after-download"});
    ASSERT_TRUE(parse) << Why(parse);
    const DevsimCommand& command = *parse;
    EXPECT_TRUE(command.asGadgets);
    // The root stays empty because --gadget replaces it; giving both is refused.
    EXPECT_EQ(command.deviceRoot, "");
    EXPECT_EQ(command.options.count, 8);
    // The digits are hexadecimal, with or without 0x and in either letter case.
    EXPECT_EQ(command.gadget.vendorId, 0x1d6b);
    // Without a prefix "104" is still read as hexadecimal: the result is 0x0104, which is 260, not
    // 104.
    EXPECT_EQ(command.gadget.productId, 0x0104);
    EXPECT_EQ(command.gadget.firstController, 2);
    EXPECT_EQ(command.gadget.endpointOrder, EndpointOrder::OutFirst);
    // Options shared with the folder devices land in command.options even with --gadget; only the
    // gadget's own settings are in command.gadget.
    EXPECT_EQ(command.options.faults.nakGroup, 1);
    ASSERT_TRUE(command.options.arriveEvery);
    EXPECT_DOUBLE_EQ(command.options.arriveEvery->count(), 1.5);
    EXPECT_TRUE(command.options.leaveAfterDownload);

    // --gadget alone is a full command line, and the identifiers then come from the two default
    // constants.
    const auto plain = ParseDevsimArguments({"--gadget"});
    ASSERT_TRUE(plain) << Why(plain);
    EXPECT_EQ(plain->gadget.vendorId, DEFAULT_GADGET_VENDOR_ID);
    EXPECT_EQ(plain->gadget.productId, DEFAULT_GADGET_PRODUCT_ID);
    EXPECT_EQ(plain->gadget.firstController, 0);
    EXPECT_EQ(plain->gadget.endpointOrder, EndpointOrder::InFirst);
}

TEST(DevsimOptions, RefusesWhatItCannotUseAndSaysWhy) {
    // One command line and the exact text it must be refused with; the wording is part of what is
    // checked.
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // A number must use up its whole text, so '2x' is not a number, while 'inf' is read as one and
    // then fails the range. A "-1" after an option is taken as its value, not as another option,
    // and so reaches the range check. An identifier must fit 16 bits: the five hexadecimal digits
    // of 12345 do not, and 0x has no digits at all.
    const Case refused[] = {
        {{}, "--device-root DIR (or --gadget) is required"},
        {{"--count", "2"}, "--device-root DIR (or --gadget) is required"},
        {{"--device-root"}, "bad or missing value for --device-root"},
        {{"--device-root", "/r", "--count", "0"}, "--count takes 1 to 32, not 0"},
        {{"--device-root", "/r", "--count", "33"}, "--count takes 1 to 32, not 33"},
        {{"--device-root", "/r", "--count", "2x"}, "--count: '2x' is not a number"},
        {{"--device-root", "/r", "--count"}, "--count needs a value"},
        {{"--device-root", "/r", "--nak", "-1"}, "--nak takes 0 to 2147483647, not -1"},
        {{"--device-root", "/r", "--pace", "0"}, "--pace takes a factor above 0 and at most 1000"},
        {{"--device-root", "/r", "--pace", "1e9"},
         "--pace takes a factor above 0 and at most 1000"},
        {{"--device-root", "/r", "--pace", "slow"}, "--pace: 'slow' is not a number"},
        {{"--device-root", "/r", "--program-ms", ""}, "--program-ms: '' is not a number"},
        {{"--device-root", "/r", "--silent=yes"}, "bad or missing value for --silent"},
        {{"--device-root", "/r", "--colour"}, "unknown option: --colour"},
        {{"--gadget", "--device-root", "/r"}, "--gadget and --device-root exclude each other"},
        {{"--gadget", "--count", "33"}, "--count takes 1 to 32, not 33"},
        {{"--device-root", "/r", "--swap-endpoints"}, "--swap-endpoints needs --gadget"},
        {{"--device-root", "/r", "--vendor-id", "1209"}, "--vendor-id needs --gadget"},
        {{"--gadget", "--vendor-id", "12345"}, "bad or missing value for --vendor-id"},
        {{"--gadget", "--vendor-id", "0x"}, "bad or missing value for --vendor-id"},
        {{"--gadget", "--product-id", "g001"}, "bad or missing value for --product-id"},
        {{"--gadget", "--first-controller", "-1"}, "bad or missing value for --first-controller"},
        {{"--gadget", "--swap-endpoints=1"}, "bad or missing value for --swap-endpoints"},
        {{"--device-root", "/r", "--arrive-every"}, "--arrive-every needs a value"},
        {{"--device-root", "/r", "--arrive-every", ""}, "--arrive-every: '' is not a number"},
        {{"--device-root", "/r", "--arrive-every", "soon"},
         "--arrive-every: 'soon' is not a number"},
        {{"--device-root", "/r", "--arrive-every", "0"},
         "--arrive-every takes seconds above 0 and at most 86400"},
        {{"--device-root", "/r", "--arrive-every", "-1"},
         "--arrive-every takes seconds above 0 and at most 86400"},
        {{"--device-root", "/r", "--arrive-every", "inf"},
         "--arrive-every takes seconds above 0 and at most 86400"},
        {{"--device-root", "/r", "--leave-after-download=1"},
         "bad or missing value for --leave-after-download"},
        {{"--make-samples"}, "bad or missing value for --make-samples"},
        {{"--make-samples="}, "bad or missing value for --make-samples"},
        {{"--make-samples", "/s", "--device-root", "/r"},
         "--make-samples takes no other option, not --device-root"},
        {{"--gadget", "--make-samples", "/s"},
         "--make-samples takes no other option, not --gadget"},
    };
    // The checks do not stop the loop, so one wrong row does not hide those after it, and the
    // printed arguments tell which row failed. A line taken by mistake fails twice, since its Why
    // is empty.
    for (const auto& c : refused) {
        const auto parse = ParseDevsimArguments(c.arguments);
        EXPECT_FALSE(parse) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(Why(parse), c.error) << ::testing::PrintToString(c.arguments);
    }
}

TEST(DevsimOptions, EachEndingHasItsDocumentedStatus) {
    using report::DevsimOutcome;
    const struct {
        DevsimOutcome outcome;
        int status;
    } cases[] = {
        {DevsimOutcome::Done, 0},
        {DevsimOutcome::NotServed, 1},
        {DevsimOutcome::UsageError, 2},
    };
    for (const auto& c : cases) {
        // A scoped enumeration has no stream output of its own, hence the cast to a number for the
        // failure text.
        EXPECT_EQ(report::ExitStatus(c.outcome), c.status) << static_cast<int>(c.outcome);
    }
    // Ties the parser to the table above: a refused line carries UsageError, which ends the
    // program with status 2.
    const auto refused = ParseDevsimArguments({"--unknown"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().outcome, DevsimOutcome::UsageError);
}

}  // namespace
}  // namespace kestrel::sim
